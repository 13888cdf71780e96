/*
 * Follows a login from configuration text to an admitted caller: the text is parsed into users and
 * server settings, a typed name is looked up, and a password is checked against the stored
 * yescrypt hash. Config() builds the configuration the tests share, with a hash of the test's
 * choice in ann's section. CheckName comes first, and its result goes to CheckPassword, which
 * returns the user or null. Other tests pin the server settings, their defaults and refusals, and
 * the text edit that stores a new hash.
 */
#include "host/net/login.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Three kinds of user: ann has a password, guest needs none, and nopass has neither a password nor
// the guest mark, so that name is refused. The word PLACEHOLDER marks where Config() writes ann's
// hash.
const char kConfig[] =
    "[drives]\nC = /srv/bbs\n"
    "[server]\nlisten = 127.0.0.1:2424\nnodes = 2-5\nidle = 90\nlog = serve.log\nmotd = motd.txt\n"
    "[user ann]\nname = Ann Baker\nworkdir = C:\\WORK\\ANN\npassword = PLACEHOLDER\n"
    "[user guest]\nguest = yes\nworkdir = C:\\WORK\\GUEST\n"
    "[user nopass]\nworkdir = C:\\WORK\\NOPASS\n";

HostConfig Config(const std::string& annHash) {
  std::string text = kConfig;
  // 11 is the length of PLACEHOLDER. Were the word gone from the text, find would give npos and
  // replace would throw std::out_of_range.
  text.replace(text.find("PLACEHOLDER"), 11, annHash);
  HostConfigResult r = ParseHostConfig(text, "t.ini", "/etc/bbs");
  EXPECT_TRUE(r) << r.reason();
  return *r;
}

TEST(Login, PasswordsAreCheckedAgainstYescryptHashes) {
  const std::string hash = HashPassword("s3cret pw");
  ASSERT_TRUE(hash.starts_with("$y$")) << hash;
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  EXPECT_NE(HashPassword("s3cret pw"), hash);  // a salt of its own each time
  EXPECT_TRUE(PasswordMatches("s3cret pw", hash));
  EXPECT_FALSE(PasswordMatches("s3cret pW", hash));
  EXPECT_FALSE(PasswordMatches("", hash));
  EXPECT_FALSE(PasswordMatches("s3cret pw", ""));
  // A hash one character short must not match: the comparison has to cover its full length.
  EXPECT_FALSE(PasswordMatches("s3cret pw", hash.substr(0, hash.size() - 1)));
  EXPECT_FALSE(PasswordMatches("x", "plain text"));
  EXPECT_FALSE(PasswordMatches("plain text", "plain text"));  // a password written as it is

  const HostConfig cfg = Config(hash);
  // Names match whatever their case and surrounding spaces. An unknown name such as bob is asked
  // for a password just as ann is, so the prompt does not tell which names exist; a guest is let
  // in whatever the password.
  struct Case {
    const char* name;
    const char* password;
    const char* section;  // null: refused
    bool asked;
  } cases[] = {
      {"ann", "s3cret pw", "ann", true},
      {"ANN", "s3cret pw", "ann", true},
      {" ann ", "s3cret pw", "ann", true},
      {"ann", "wrong", nullptr, true},
      {"bob", "s3cret pw", nullptr, true},
      {"guest", "", "guest", false},
      {"Guest", "anything", "guest", false},
      {"nopass", "", nullptr, true},
      {"", "", nullptr, true},
  };
  for (const auto& c : cases) {
    const LoginCheck check = CheckName(cfg, c.name);
    EXPECT_EQ(check.needsPassword, c.asked) << c.name;
    const HostUser* u = CheckPassword(check, c.password);
    if (c.section) {
      // ASSERT leaves the test here on null, before the next line reads through u.
      ASSERT_TRUE(u) << c.name;
      EXPECT_EQ(u->section, c.section);
    } else {
      EXPECT_FALSE(u) << c.name;
    }
  }
}

// The decoy an unknown name is checked against is made once, with the configured hashes'
// setting, before any caller's check; then every try runs exactly one hash check, whatever
// the name, and a guest none.
TEST(Login, EveryNameCostsOneHashCheckAgainstADecoyOfTheConfiguredCost) {
  const std::string hash = HashPassword("s3cret pw");
  const HostConfig cfg = Config(hash);
  const std::string setting = DecoySetting(cfg);
  // The setting is the hash without its last field: "$y$j9T$salt$digest" gives "$y$j9T$salt",
  // which carries both the cost and a salt.
  EXPECT_EQ(setting, hash.substr(0, hash.rfind('$')));
  EXPECT_TRUE(setting.starts_with("$y$"));
  EXPECT_EQ(PrepareDecoy(cfg), "the cost yescrypt j9T that 1 of 1 password hashes share");
  struct Case {
    const char* name;
    std::uint64_t checks;
  } cases[] = {{"ann", 1}, {"bob", 1}, {"nopass", 1}, {"", 1}, {"guest", 0}};
  for (const auto& c : cases) {
    // The counter keeps running from one check to the next, so each case compares the difference
    // and not the value.
    const std::uint64_t before = HashChecks();
    const HostUser* u = CheckPassword(CheckName(cfg, c.name), "wrong");
    EXPECT_EQ(u != nullptr, c.checks == 0) << c.name;  // only the guest is let in
    EXPECT_EQ(HashChecks() - before, c.checks) << c.name;
  }
  // With hashes of two settings, the one most users share.
  HostConfig mixed = cfg;
  // Two copies of a user get hashes of cost j75 beside ann's single j9T, so j75 wins by two to
  // one.
  for (int i = 0; i < 2; ++i) {
    HostUser u = cfg.users.front();
    u.section = "other" + std::to_string(i);
    u.passwordHash = "$y$j75$abcdefghijklmnop$0123456789012345678901234567890123456789012";
    mixed.users.push_back(u);
  }
  EXPECT_EQ(DecoySetting(mixed), "$y$j75$abcdefghijklmnop");
  EXPECT_EQ(PrepareDecoy(mixed),
            "the cost yescrypt j75 that 2 of 3 password hashes share (the others' cost differs)");
  // Salts differ from hash to hash: the cost is what is shared.
  mixed.users.back().passwordHash =
      "$y$j75$zyxwvutsrqponmlk$0123456789012345678901234567890123456789012";
  // Counted by whole setting, the two j75 hashes would now be one each. Counted by cost they are
  // still two of three, and the salt comes from the first of them.
  EXPECT_EQ(DecoySetting(mixed), "$y$j75$abcdefghijklmnop");
  EXPECT_EQ(DecoySetting(Config("")), "");
}

TEST(Login, ServerSectionAndGuestsOfTheConfiguration) {
  const HostConfig cfg = Config("$y$x");
  EXPECT_EQ(cfg.server.listen, "127.0.0.1:2424");
  EXPECT_EQ(cfg.server.firstNode, 2);
  EXPECT_EQ(cfg.server.lastNode, 5);
  EXPECT_EQ(cfg.server.idleSeconds, 90u);
  EXPECT_EQ(cfg.server.logFile, "/etc/bbs/serve.log");
  EXPECT_EQ(cfg.server.motd, "/etc/bbs/motd.txt");
  // Each node gives a guest a directory of its own below the configured one: node 4 turns
  // C:\WORK\GUEST into C:\WORK\GUEST\N4, and the host path gains /N4.
  const HostUser g = GuestOnNode(*cfg.FindUser("guest"), 4);
  EXPECT_EQ(g.node, 4);
  EXPECT_EQ(g.workDirectory, "C:\\WORK\\GUEST\\N4");
  EXPECT_TRUE(g.workDirectoryHostPath.ends_with("/N4")) << g.workDirectoryHostPath;
  // No SSH listener unless one is set; its host keys beside the configuration by default.
  EXPECT_EQ(cfg.server.ssh, "");
  EXPECT_EQ(cfg.server.sshKeys, "/etc/bbs/");
  // Keys are read whatever their case, a relative path is joined to the configuration's directory,
  // and a setting left out stays empty.
  const HostConfigResult ssh = ParseHostConfig(
      "[server]\nssh = 127.0.0.1:2222\nssh keys = keys\nssh ciphers = +aes128-cbc,3des-cbc\n"
      "SSH Host Key Algorithms = ssh-ed25519\n[user a]\nworkdir = /tmp/a\n",
      "t.ini", "/etc/bbs");
  ASSERT_TRUE(ssh) << ssh.reason();
  EXPECT_EQ(ssh->server.ssh, "127.0.0.1:2222");
  EXPECT_EQ(ssh->server.sshKeys, "/etc/bbs/keys");
  EXPECT_EQ(ssh->server.sshCiphers, "+aes128-cbc,3des-cbc");
  EXPECT_EQ(ssh->server.sshHostKeyAlgorithms, "ssh-ed25519");
  EXPECT_EQ(ssh->server.sshKeyExchange, "");
  for (const char* bad :
       {"[server]\nnodes = 5-2\n", "[server]\nnodes = 0-3\n", "[server]\nlisten = 2323\n",
        "[server]\nport = 1\n", "[server]\nssh = 2222\n",
        "[server]\nssh macs = hmac-sha1, hmac-md5\n", "[server]\nssh key exchange =\n"}) {
    std::string text = std::string(bad) + "[user a]\nworkdir = /tmp/a\n";
    EXPECT_FALSE(ParseHostConfig(text, "t.ini", "/")) << bad;
  }
}

TEST(Login, TheLoginsTimesAreSettingsWithTheirDefaults) {
  using std::chrono::milliseconds;
  // The defaults: waits of 1, 2 and 4 s after the failures, the last for any later one; a
  // minute's grace after the idle warning; 30 s from the connection to the end of the login;
  // 20 connections logging in at once, 4 from one address; no node kept from guests.
  const ServerSettings defaults = Config("$y$x").server;
  // Failures count from 1. The ninth is past the end of the three delays and takes the last one.
  EXPECT_EQ(FailureDelay(defaults, 1), milliseconds(1000));
  EXPECT_EQ(FailureDelay(defaults, 2), milliseconds(2000));
  EXPECT_EQ(FailureDelay(defaults, 3), milliseconds(4000));
  EXPECT_EQ(FailureDelay(defaults, 9), milliseconds(4000));
  EXPECT_EQ(defaults.idleGrace, milliseconds(60'000));
  EXPECT_EQ(defaults.loginTime, milliseconds(30'000));
  EXPECT_EQ(defaults.loginSlots, 20u);
  EXPECT_EQ(defaults.loginSlotsPerAddress, 4u);
  EXPECT_EQ(defaults.reservedNodes, 0u);
  // Set in [server].
  const std::string set =
      "[server]\nidle = 2\nidle grace = 1.5\nlogin time = 0.25\nlogin delays = 0.1, 0.2,0.4\n"
      "login slots = 7\nlogin slots per address = 2\nnodes = 1-3\nreserved nodes = 2\n"
      "login summary = 2.5\n"
      "[user a]\nworkdir = /tmp/a\n";
  const HostConfigResult r = ParseHostConfig(set, "t.ini", "/");
  ASSERT_TRUE(r) << r.reason();
  const ServerSettings& c = r->server;
  EXPECT_EQ(c.idleGrace, milliseconds(1500));
  EXPECT_EQ(c.loginTime, milliseconds(250));
  EXPECT_EQ(c.loginSlots, 7u);
  EXPECT_EQ(c.loginSlotsPerAddress, 2u);
  EXPECT_EQ(c.reservedNodes, 2u);
  EXPECT_EQ(c.loginSummary, milliseconds(2500));
  EXPECT_EQ(defaults.loginSummary, milliseconds(60'000));
  EXPECT_EQ(c.loginDelays,
            (std::vector<milliseconds>{milliseconds(100), milliseconds(200), milliseconds(400)}));
  EXPECT_EQ(FailureDelay(c, 3), milliseconds(400));
  // What they refuse, naming the line.
  for (const char* bad :
       {"idle grace = 1.5s", "idle grace = 3601", "idle grace = 1.", "login time = 0.0001",
        "login time = 601", "login time = 0", "login summary = 0", "login summary = 3601",
        "login slots = 0", "reserved nodes = 2\nnodes = 1-2", "login slots per address = 0",
        "login delays =", "login delays = 1,,2", "login delays = 1, 2,", "login delays = 61",
        "login delays = 1,1,1,1,1,1,1,1,1"}) {
    const std::string text = "[server]\n" + std::string(bad) + "\n[user a]\nworkdir = /tmp/a\n";
    const HostConfigResult e = ParseHostConfig(text, "t.ini", "/");
    EXPECT_FALSE(e) << bad;
    EXPECT_TRUE(e.reason().starts_with("t.ini:2: ")) << bad << ": " << e.reason();
  }
}

TEST(Login, PasswdSetsTheHashInTheUsersSection) {
  // The new line goes right after the section's header, and an old password line is dropped
  // whatever the case of its key. Other sections keep theirs, and a section that does not exist
  // gives nullopt instead of being added.
  struct Case {
    const char* text;
    const char* section;
    std::optional<std::string> result;
  } cases[] = {
      {"[user ann]\nname = A\n[user bob]\n", "ann",
       "[user ann]\npassword = $y$H\nname = A\n[user bob]\n"},
      {"[user ann]\nPassword = $y$old\nname = A\n", "ANN",
       "[user ann]\npassword = $y$H\nname = A\n"},
      {"[user bob]\npassword = keep\n[user ann]\n", "ann",
       "[user bob]\npassword = keep\n[user ann]\npassword = $y$H\n"},
      {"[user bob]\n", "ann", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithPassword(c.text, c.section, "$y$H"), c.result) << c.text;
}

}  // namespace
}  // namespace host
