/*
 * Turns the text of an INI configuration into a checked HostConfig, or into one message with file
 * and line. LoadHostConfig reads the file, and ParseHostConfig parses it and has Parse send each
 * section to the reader for its name. The readers share a Checker, whose tests throw at the first
 * error; ParseHostConfig catches that and returns a failed result, so no half-filled configuration
 * gets out. Work folders are mapped through the drives after the last section, so sections may
 * come in any order. CheckHostFolders then compares the result with the disk.
 */
#include "host/session/config.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "host/session/ini_file.h"
#include "platform/text_codec.h"
#include "platform/whole_file.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Thrown by Checker::Fail and caught in ParseHostConfig, which turns it into a platform::Failure,
// the type callers get.
struct Failure {
  std::string text;
};

// Holds what the section readers need to judge a value and to word an error. It keeps no state
// between calls, so one const Checker serves the whole document.
class Checker {
 public:
  Checker(std::string_view fileName, std::string_view baseDir) : file_(fileName), base_(baseDir) {}

  // Does not return, which is why Flag can end on a call to it with no return value. The text
  // reads FILE:LINE: what.
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw Failure{file_ + ":" + std::to_string(line) + ": " + what};
  }

  // Takes decimal digits alone: a sign, a blank or a hex prefix fails, while leading zeros pass.
  // The callers' casts to narrower types hold because max is chosen to fit the target.
  std::uint64_t Number(const IniEntry& e, std::uint64_t max) const {
    if (e.value.empty()) Fail(e.line, "'" + e.key + "' needs a number");
    std::uint64_t v = 0;
    for (char c : e.value) {
      if (c < '0' || c > '9') Fail(e.line, "'" + e.key + "' is not a number: " + e.value);
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after each digit, so v cannot wrap however long the text is: it is at most max
      // before the next digit, and the largest max used here is 0xFFFFFFFF.
      if (v > max) Fail(e.line, "'" + e.key + "' is larger than " + std::to_string(max));
    }
    return v;
  }

  // Seconds, with up to three decimals ("0.25"), at most maxSeconds.
  std::chrono::milliseconds Seconds(const IniEntry& e, std::uint64_t maxSeconds) const {
    // Without a dot, find gives npos, so whole takes the entire text and fraction stays empty.
    const std::size_t dot = e.value.find('.');
    const std::string whole = e.value.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : e.value.substr(dot + 1);
    // "5." fails here for its empty fraction. ".5" gets past this test and fails below, since its
    // whole part is empty and Number wants a digit.
    if (dot != std::string::npos && (fraction.empty() || fraction.size() > 3))
      Fail(e.line, "'" + e.key + "' is seconds with at most three decimals: " + e.value);
    for (char c : fraction)
      if (c < '0' || c > '9') Fail(e.line, "'" + e.key + "' is not a number: " + e.value);
    const std::uint64_t seconds = Number({e.key, whole, e.line}, maxSeconds);
    // The fraction is padded with zeros to three digits before it is read: "0.25" becomes 0 and
    // "250", thus 250 ms, and "1.5" becomes 1 and "500", thus 1500 ms.
    const std::uint64_t thousandths =
        fraction.empty()
            ? 0
            : Number({e.key, fraction + std::string(3 - fraction.size(), '0'), e.line}, 999);
    // Number has let through a whole part equal to the limit, so a fraction on top of it must be
    // refused here: with a limit of 60, "60.0" passes and "60.001" does not.
    if (seconds == maxSeconds && thousandths > 0)
      Fail(e.line, "'" + e.key + "' is larger than " + std::to_string(maxSeconds));
    return std::chrono::milliseconds(seconds * 1000 + thousandths);
  }

  bool Flag(const IniEntry& e) const {
    std::string v = e.value;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char holds for bytes above 127 where char is signed.
    for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "yes" || v == "true" || v == "1") return true;
    if (v == "no" || v == "false" || v == "0") return false;
    Fail(e.line, "'" + e.key + "' must be yes or no");
  }

  // Makes a relative path start at base_ instead of the current folder. The tidying is by text
  // alone: "a/../b" becomes "b" without a look at the disk, so symbolic links are not followed. An
  // empty value yields the base folder itself.
  std::string HostPath(std::string_view value) const {
    fs::path p(value);
    if (p.is_relative()) p = fs::path(base_) / p;
    return p.lexically_normal().string();
  }

  // Makes a misspelt key an error at its own line instead of a setting that is silently ignored. A
  // reader that learns a new key must add it to its list, or the key is refused.
  void OnlyKnownKeys(const IniSection& s, std::initializer_list<std::string_view> known) const {
    for (const auto& e : s.entries) {
      bool ok = false;
      for (auto k : known) ok = ok || EqualsNoCase(e.key, k);
      if (!ok) Fail(e.line, "unknown key '" + e.key + "' in [" + s.name + "]");
    }
  }

 private:
  std::string file_;
  // The folder that relative paths start from; LoadHostConfig passes the one that holds the
  // configuration file.
  std::string base_;
};

// True for texts such as "C:" or "c:\work". Such a path is left as a DOS path for the drive
// mapping; others go through HostPath.
bool HasDrive(std::string_view p) {
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Splits at blanks, tabs, commas and semicolons. Runs of separators give no empty items, so "A,
// B;;C" yields three, and an empty text yields none.
std::vector<std::string> SplitKeys(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == ';') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last item has no separator after it, so the loop leaves it in cur.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void ParseHost(const IniSection& s, const Checker& check, HostConfig& cfg) {
  // A setting of earlier versions: say why it goes rather than call it unknown.
  if (const auto* e = s.Find("timezone"))
    check.Fail(e->line,
               "'timezone' is no longer a setting: dates show as the database holds them, "
               "whatever the zone; remove this line");
  // Must come after the test for timezone, which is not in this list and would otherwise get the
  // general message.
  check.OnlyKnownKeys(s, {"windir", "debug"});
  if (const auto* e = s.Find("windir")) cfg.winDir = check.HostPath(e->value);
  if (const auto* e = s.Find("debug")) cfg.debug = check.Flag(*e);
}

void ParseDrives(const IniSection& s, const Checker& check, HostConfig& cfg) {
  for (const auto& e : s.entries) {
    if (e.key.size() != 1 || !std::isalpha(static_cast<unsigned char>(e.key[0])))
      check.Fail(e.line, "a drive is one letter, not '" + e.key + "'");
    if (e.value.empty()) check.Fail(e.line, "drive " + e.key + " needs a folder");
    // Letters are stored in upper case because ConfiguredDrives::Folder compares them exactly. The
    // line is kept so that CheckHostFolders can point at it.
    cfg.drives.push_back({static_cast<char>(std::toupper(static_cast<unsigned char>(e.key[0]))),
                          check.HostPath(e.value), e.line});
  }
}

// The user's keys, as code page 1252 texts within the module's bounds.
void ParseKeys(const IniEntry& e, const Checker& check, HostUser& u) {
  for (const auto& k : SplitKeys(e.value)) {
    // The limits count bytes of code page 1252, so the text is converted before it is measured; a
    // letter that takes two bytes in UTF-8 takes one here.
    std::string key = platform::Cp1252FromUtf8(k);
    if (key.size() > kMaxKeyLength)
      check.Fail(e.line,
                 "key '" + k + "' is longer than " + std::to_string(kMaxKeyLength) + " characters");
    u.keys.push_back(key);
  }
  if (u.keys.size() > kMaxKeys)
    check.Fail(e.line, "user '" + u.section + "' has more than " + std::to_string(kMaxKeys) +
                           " keys; the module holds no more");
  std::size_t bytes = 0;
  // Each key costs its length plus one NUL: "USER" and "SYSOP" take 5 + 6 = 11 bytes. This limit
  // can be passed even when the number of keys and the length of each are within theirs.
  for (const auto& k : u.keys) bytes += k.size() + 1;
  if (bytes > kKeyStoreBytes)
    check.Fail(e.line, "the keys of user '" + u.section + "' take " + std::to_string(bytes) +
                           " bytes with their NULs; the module keeps only " +
                           std::to_string(kKeyStoreBytes) + " and would drop the last ones");
}

// A [user NAME] section; `lower` is its name in lower case.
void ParseUser(const IniSection& s, const std::string& lower, const Checker& check,
               HostConfig& cfg) {
  HostUser u;
  // Plain [user] gets an empty section name, which FindUser("") finds. For the others, 5 is the
  // length of "user " and the rest keeps its case; further leading blanks are dropped next.
  u.section = lower == "user" ? "" : std::string(s.name.substr(5));
  while (!u.section.empty() && u.section.front() == ' ') u.section.erase(0, 1);
  check.OnlyKnownKeys(s, {"name", "number", "node", "keys", "workdir", "password", "guest"});
  if (const auto* e = s.Find("password")) u.passwordHash = e->value;
  if (const auto* e = s.Find("guest")) u.guest = check.Flag(*e);
  const auto* name = s.Find("name");
  // Falls back to the section name, so [user NAME] needs no name key.
  u.name = name ? name->value : u.section;
  if (const auto* e = s.Find("number"))
    u.number = static_cast<std::uint32_t>(check.Number(*e, 0xFFFFFFFFu));
  if (const auto* e = s.Find("node")) u.node = static_cast<std::uint16_t>(check.Number(*e, 255));
  if (const auto* e = s.Find("keys")) ParseKeys(*e, check, u);
  const auto* wd = s.Find("workdir");
  if (!wd || wd->value.empty()) check.Fail(s.line, "[" + s.name + "] needs a workdir");
  u.workDirectoryLine = wd->line;
  u.workDirectory = platform::Cp1252FromUtf8(wd->value);
  // A path with no drive letter is one of this system, and is made absolute against the
  // configuration's folder. One with a drive stays as written until ResolveWorkDirectories, since
  // [drives] may not have been read yet.
  if (!HasDrive(wd->value)) {
    u.workDirectory = platform::Cp1252FromUtf8(check.HostPath(wd->value));
  }
  // FindUser ignores case, so two sections that differ only in case count as the same user, as do
  // two plain [user] sections.
  if (cfg.FindUser(u.section)) check.Fail(s.line, "user '" + u.section + "' given twice");
  cfg.users.push_back(std::move(u));
}

// [online]: ID = USERNUMBER NODE NAME per line.
void ParseOnline(const IniSection& s, const Checker& check, HostConfig& cfg) {
  for (const auto& e : s.entries) {
    // The id is the key of the line, so it is put in the value of a made-up entry for Number to
    // check; the entry's key is what an error message will call it.
    IniEntry idEntry{"online user id", e.key, e.line};
    OnlineUser o;
    o.id = static_cast<std::uint32_t>(check.Number(idEntry, 0xFFFFFFFFu));
    std::istringstream in(e.value);
    std::string number, node;
    in >> number >> node;
    // Takes the rest of the line, so a name may contain blanks: "7 3 SOME CALLER" gives user
    // number 7, node 3 and the name "SOME CALLER". The blank before the name is still there and is
    // removed next.
    std::getline(in, o.name);
    while (!o.name.empty() && o.name.front() == ' ') o.name.erase(0, 1);
    // An empty node means that the value had fewer than two words. A line that ends after the node
    // passes, with an empty name.
    if (node.empty()) check.Fail(e.line, "expected 'ID = USERNUMBER NODE NAME'");
    o.userNumber =
        static_cast<std::uint32_t>(check.Number({"user number", number, e.line}, 0xFFFFFFFFu));
    o.node = static_cast<std::uint8_t>(check.Number({"node", node, e.line}, 255));
    // The name is stored as it was read, but its length is judged in code page 1252, one byte per
    // character.
    if (platform::Cp1252FromUtf8(o.name).size() > 103)
      check.Fail(e.line, "name longer than 103 characters");
    cfg.online.push_back(o);
  }
}

// [server]: listen = ADDR:PORT, nodes = FIRST-LAST, idle = SECONDS, idle grace = SECONDS,
// login time = SECONDS, login slots = N, login slots per address = N, reserved nodes = N,
// login delays = SECONDS, ..., log = FILE, motd = FILE, ssh = ADDR:PORT, ssh keys = FOLDER,
// ssh key exchange / ciphers / macs / host key algorithms = LIST.
void ParseServer(const IniSection& s, const Checker& check, HostConfig& cfg) {
  // Settings that [server] leaves out keep the defaults of ServerSettings, because the steps below
  // assign only when Find gives an entry.
  check.OnlyKnownKeys(s, {"listen", "nodes", "idle", "idle grace", "login time", "login slots",
                          "login slots per address", "reserved nodes", "login delays",
                          "login summary", "log", "motd", "ssh", "ssh keys", "ssh key exchange",
                          "ssh ciphers", "ssh macs", "ssh host key algorithms"});
  ServerSettings& server = cfg.server;
  // Both addresses pass the same test, through pointers to their fields. It asks for a colon; the
  // port is not read as a number here.
  for (auto [key, address] : {std::pair{"listen", &server.listen}, std::pair{"ssh", &server.ssh}}) {
    const auto* e = s.Find(key);
    if (!e) continue;
    if (e->value.find(':') == std::string::npos)
      check.Fail(e->line, "'" + std::string(key) + "' is ADDRESS:PORT");
    *address = e->value;
  }
  if (const auto* e = s.Find("ssh keys")) server.sshKeys = check.HostPath(e->value);
  // The names in these lists are not compared with any table here; the text is stored whole, a
  // leading + included.
  for (auto [key, list] :
       {std::pair{"ssh key exchange", &server.sshKeyExchange},
        std::pair{"ssh ciphers", &server.sshCiphers}, std::pair{"ssh macs", &server.sshMacs},
        std::pair{"ssh host key algorithms", &server.sshHostKeyAlgorithms}}) {
    const auto* e = s.Find(key);
    if (!e) continue;
    if (e->value.empty() || e->value.find_first_of(" \t") != std::string::npos)
      check.Fail(e->line, "'" + std::string(key) +
                              "' is a list of names separated by commas (no blanks), "
                              "or +NAMES to add to the defaults");
    *list = e->value;
  }
  if (const auto* e = s.Find("nodes")) {
    const std::size_t dash = e->value.find('-');
    const std::string first = e->value.substr(0, dash);
    // A single number stands for a range of one node: "5" gives first and last 5. "1-" fails in
    // Number, as its last part is empty, and so does "1 - 4", because of the blanks.
    const std::string last = dash == std::string::npos ? first : e->value.substr(dash + 1);
    server.firstNode = static_cast<std::uint16_t>(check.Number({"nodes", first, e->line}, 255));
    server.lastNode = static_cast<std::uint16_t>(check.Number({"nodes", last, e->line}, 255));
    if (server.firstNode < 1 || server.lastNode < server.firstNode)
      check.Fail(e->line, "'nodes' is FIRST-LAST with 1 <= FIRST <= LAST <= 255");
  }
  if (const auto* e = s.Find("idle"))
    server.idleSeconds = static_cast<std::uint32_t>(check.Number(*e, 86400));
  if (const auto* e = s.Find("idle grace")) server.idleGrace = check.Seconds(*e, 3600);
  if (const auto* e = s.Find("login summary")) {
    server.loginSummary = check.Seconds(*e, 3600);
    // Tested on the parsed value, so "0.000" is refused as well as "0", while "0.001" passes.
    if (server.loginSummary.count() == 0)
      check.Fail(e->line, "'login summary' is more than 0 seconds");
  }
  if (const auto* e = s.Find("login time")) {
    server.loginTime = check.Seconds(*e, 600);
    if (server.loginTime.count() == 0) check.Fail(e->line, "'login time' is more than 0 seconds");
  }
  for (auto [key, slots] : {std::pair{"login slots", &server.loginSlots},
                            std::pair{"login slots per address", &server.loginSlotsPerAddress}})
    if (const auto* e = s.Find(key)) {
      *slots = static_cast<std::uint32_t>(check.Number(*e, 4096));
      if (*slots == 0) check.Fail(e->line, "'" + e->key + "' is at least 1");
    }
  if (const auto* e = s.Find("reserved nodes")) {
    server.reservedNodes = static_cast<std::uint16_t>(check.Number(*e, 255));
    // Needs the node range, so it must stay after the reading of nodes. With nodes 1-4 the
    // difference is 3: three may be reserved, and the fourth is left for guests.
    if (server.reservedNodes > server.lastNode - server.firstNode)
      check.Fail(e->line, "'reserved nodes' must leave at least one node for guests");
  }
  if (const auto* e = s.Find("login delays")) {
    // The list given replaces the default delays instead of adding to them.
    server.loginDelays.clear();
    // Takes one item per turn up to the next comma: "0, 0.5, 2" gives 0, 500 and 2000 ms. The loop
    // runs at least once, so an empty value, like a trailing comma, leads to an empty item that
    // Seconds refuses.
    for (std::string_view rest = e->value;;) {
      const std::size_t comma = rest.find(',');
      std::string_view one = rest.substr(0, comma);
      while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
      while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
      server.loginDelays.push_back(check.Seconds({e->key, std::string(one), e->line}, 60));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // Only the upper bound needs a test, since the loop has stored at least one delay by now.
    if (server.loginDelays.size() > 8)
      check.Fail(e->line, "'login delays' is 1 to 8 numbers of seconds, separated by commas");
  }
  if (const auto* e = s.Find("log")) server.logFile = check.HostPath(e->value);
  if (const auto* e = s.Find("motd")) server.motd = check.HostPath(e->value);
}

// [enter on list]: DIALOG/LIST = BUTTON per line, control numbers of the module's dialogs.
void ParseListEnter(const IniSection& s, const Checker& check, HostConfig& cfg) {
  for (const auto& e : s.entries) {
    const std::size_t slash = e.key.find('/');
    if (slash == std::string::npos)
      check.Fail(e.line, "expected 'DIALOG/LIST = BUTTON' (say 200/210 = 226)");
    ListEnter l;
    // The parts on both sides of the slash go to Number as they are, so "200/210" passes and "200
    // / 210" does not.
    l.dialog = static_cast<int>(check.Number({"dialog", e.key.substr(0, slash), e.line}, 65535));
    l.list =
        static_cast<std::int32_t>(check.Number({"list", e.key.substr(slash + 1), e.line}, 65535));
    l.button = static_cast<std::int32_t>(check.Number({"button", e.value, e.line}, 65535));
    l.line = e.line;
    // One list of a dialog can have one button only, so the pair must be new. The same list number
    // in another dialog is accepted.
    for (const ListEnter& other : cfg.listEnter)
      if (other.dialog == l.dialog && other.list == l.list)
        check.Fail(e.line,
                   "list " + e.key + " is given twice (line " + std::to_string(other.line) + ")");
    cfg.listEnter.push_back(l);
  }
}

// "N" or "FIRST-LAST" (security levels); nullopt when the text is not of that form.
std::optional<std::pair<std::uint32_t, std::uint32_t>> LevelRange(const IniEntry& e,
                                                                  const std::string& text,
                                                                  const Checker& check) {
  const std::size_t dash = text.find('-');
  const std::string first = text.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
  // Blanks are allowed so that "20 - 89" counts as a range. A word such as "log" fails, which
  // gives nullopt and lets ParseDoor try the key as a setting.
  const auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789 ") == std::string::npos;
  };
  if (!digits(first) || !digits(last)) return std::nullopt;
  const auto number = [&](const std::string& t) {
    std::string v = t;
    std::erase(v, ' ');
    return static_cast<std::uint32_t>(check.Number({"security level", v, e.line}, 65535));
  };
  // The text has the form of a range by now, so a fault in it is an error and no longer nullopt: a
  // level above 65535 fails in Number, and "89-20" fails below.
  const std::uint32_t a = number(first), b = number(last);
  if (b < a)
    check.Fail(e.line, "the security levels " + text + " are not FIRST-LAST, FIRST <= LAST");
  return std::pair{a, b};
}

// [door]: FIRST-LAST = KEYS per range of security levels, guest levels = FIRST-LAST, ...,
// work root = FOLDER, downloads = yes|no, binary clean = yes|no, encoding = auto|cp437|utf-8,
// drop file names = cp437|cp1252|utf-8, idle = SECONDS, log = FILE.
void ParseDoor(const IniSection& s, const Checker& check, HostConfig& cfg) {
  // Filled apart from cfg and moved there once the required settings have been found.
  DoorSettings door;
  door.line = s.line;
  const auto lower = [](std::string v) {
    for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v;
  };
  for (const IniEntry& e : s.entries) {
    const std::string key = lower(e.key);
    // Tried first, because keys that are level ranges have no fixed name to compare with. The
    // named settings contain letters, so none is taken for a range.
    if (auto range = LevelRange(e, e.key, check)) {
      DoorLevels l{range->first, range->second, {}, e.line};
      // ParseKeys fills a HostUser, so a temporary one is used for its limits and its messages,
      // where "levels 20-89" stands in place of a user's name. Only its keys are kept.
      HostUser keys;
      keys.section = "levels " + e.key;
      ParseKeys(e, check, keys);
      l.keys = std::move(keys.keys);
      // Two ranges overlap when each starts no later than the other ends, so a level belongs to
      // one range at most. 0-19 and 19-30 share level 19 and fail; 20-89 and 90-99 pass.
      for (const DoorLevels& other : door.levels)
        if (l.first <= other.last && other.first <= l.last)
          check.Fail(e.line, "the security levels " + e.key + " overlap those of line " +
                                 std::to_string(other.line));
      door.levels.push_back(std::move(l));
    } else if (key == "guest levels") {
      // SplitKeys also splits at blanks, so these ranges are written without them: "0-19, 30"
      // works, while "0 - 19" leaves a lone "-" that is refused.
      for (const std::string& one : SplitKeys(e.value)) {
        const auto r = LevelRange(e, one, check);
        if (!r) check.Fail(e.line, "'guest levels' is FIRST-LAST, ... (say 0-19), not " + one);
        door.guestLevels.push_back(*r);
      }
    } else if (key == "work root") {
      if (e.value.empty()) check.Fail(e.line, "'work root' needs a folder");
      door.workRootLine = e.line;
      door.workRoot =
          platform::Cp1252FromUtf8(HasDrive(e.value) ? e.value : check.HostPath(e.value));
    } else if (key == "downloads") {
      door.downloads = check.Flag(e);
    } else if (key == "binary clean") {
      door.binaryClean = check.Flag(e);
    } else if (key == "encoding") {
      const std::string v = lower(e.value);
      // With auto, output holds no value, which sets it apart from the two fixed encodings.
      if (v == "auto")
        door.output.reset();
      else if (v == "cp437")
        door.output = TextEncoding::kCp437;
      else if (v == "utf-8" || v == "utf8")
        door.output = TextEncoding::kUtf8;
      else
        check.Fail(e.line, "'encoding' is auto, cp437 or utf-8");
    } else if (key == "drop file names") {
      const std::string v = lower(e.value);
      if (v == "cp437")
        door.names = TextEncoding::kCp437;
      else if (v == "cp1252")
        door.names = TextEncoding::kCp1252;
      else if (v == "utf-8" || v == "utf8")
        door.names = TextEncoding::kUtf8;
      else
        check.Fail(e.line, "'drop file names' is cp437, cp1252 or utf-8");
    } else if (key == "idle") {
      door.idleSeconds = static_cast<std::uint32_t>(check.Number(e, 86400));
    } else if (key == "log") {
      door.logFile = check.HostPath(e.value);
    } else {
      check.Fail(e.line,
                 "unknown key '" + e.key +
                     "' in [door] (security levels are FIRST-LAST = KEYS, say 20-89 = USER)");
    }
  }
  // An empty value was refused in the loop, so an empty workRoot here means that the key was not
  // given.
  if (door.workRoot.empty()) check.Fail(s.line, "[door] needs a 'work root'");
  if (door.levels.empty())
    check.Fail(s.line,
               "[door] maps no security levels to keys (FIRST-LAST = KEYS, say 20-89 = USER)");
  cfg.door = std::move(door);
}

// Work directories become paths of this system through the drives, once all are known.
void ResolveWorkDirectories(const IniDocument& doc, const Checker& check, HostConfig& cfg) {
  // Must run after all sections have been read, because [drives] may stand below the users or the
  // door. An empty result from HostPathOf counts as a drive without a folder.
  for (auto& u : cfg.users) {
    u.workDirectoryHostPath = cfg.HostPathOf(u.workDirectory);
    if (u.workDirectoryHostPath.empty()) {
      const IniSection* s = doc.Find(u.section.empty() ? "user" : "user " + u.section);
      check.Fail(s && s->Find("workdir") ? s->Find("workdir")->line : 1,
                 "workdir is on a drive that [drives] does not map");
    }
  }
  if (cfg.door) {
    cfg.door->workRootHostPath = cfg.HostPathOf(cfg.door->workRoot);
    if (cfg.door->workRootHostPath.empty())
      check.Fail(cfg.door->workRootLine, "'work root' is on a drive that [drives] does not map");
  }
}

HostConfig Parse(const IniDocument& doc, const Checker& check) {
  HostConfig cfg;
  // The default is the configuration's own folder, set before the loop so that a windir in [host]
  // replaces it.
  cfg.winDir = check.HostPath(".");
  cfg.server.sshKeys = check.HostPath(".");  // beside the configuration unless [server] says
  for (const auto& s : doc.sections) {
    // Section names are compared in lower case, but the readers get s with its own spelling, which
    // user names and messages keep.
    std::string lower = s.name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "host") {
      ParseHost(s, check, cfg);
    } else if (lower == "drives") {
      ParseDrives(s, check, cfg);
    } else if (lower.starts_with("user ") || lower == "user") {
      ParseUser(s, lower, check, cfg);
    } else if (lower == "server") {
      ParseServer(s, check, cfg);
    } else if (lower == "online") {
      ParseOnline(s, check, cfg);
    } else if (lower == "door") {
      ParseDoor(s, check, cfg);
    } else if (lower == "enter on list") {
      ParseListEnter(s, check, cfg);
    } else {
      check.Fail(s.line, "unknown section [" + s.name + "]");
    }
  }
  if (cfg.users.empty()) check.Fail(1, "no [user NAME] section");
  ResolveWorkDirectories(doc, check, cfg);
  return cfg;
}

}  // namespace

// Gives null when no section matches. The pointer goes into users, so adding a user may leave it
// dangling.
const HostUser* HostConfig::FindUser(std::string_view section) const {
  for (const auto& u : users)
    if (EqualsNoCase(u.section, section)) return &u;
  return nullptr;
}

// Answers from the drives as they are at the time of the call, so it is of use only once [drives]
// has been read.
std::string HostConfig::HostPathOf(std::string_view dosPath) const {
  return platform::MapDosPath(dosPath, ConfiguredDrives(drives));
}

std::vector<std::pair<std::string, std::string>> HostConfig::EnvironmentVariables() const {
  std::vector<std::pair<std::string, std::string>> out{{"LORVEXF_WINDIR", winDir}};
  for (const auto& d : drives) out.push_back({std::string("LORVEXF_DRIVE_") + d.letter, d.path});
  // The variable is left out when debug is off, instead of being set to "0".
  if (debug) out.push_back({"LORVEXF_DEBUG", "1"});
  return out;
}

void HostConfig::ExportEnvironment() const {
  // The 1 makes setenv replace a value inherited from the parent process. setenv copies both
  // strings, so the temporary list may go afterwards. It must not run while other threads read the
  // environment, so call it before they start.
  for (const auto& [name, value] : EnvironmentVariables()) setenv(name.c_str(), value.c_str(), 1);
}

// Expects the letter in upper case, as ParseDrives stores it. An unmapped letter gives an empty
// view; any other view points into the drive's path and is valid only as long as that string.
std::string_view ConfiguredDrives::Folder(char letter) const {
  for (const auto& d : drives_)
    if (d.letter == letter) return d.path;
  return {};
}

HostConfigResult ParseHostConfig(std::string_view text, std::string_view fileName,
                                 std::string_view baseDir) {
  IniResult ini = ParseIni(text, fileName);
  // Text that cannot be read as INI ends here with the parser's own reason, before any section is
  // looked at.
  if (!ini) return platform::Failure{ini.reason()};
  // Only the Failure of this file is caught; other exceptions, such as a failed allocation, go on
  // to the caller.
  try {
    return Parse(*ini, Checker(fileName, baseDir));
  } catch (const Failure& f) {
    return platform::Failure{f.text};
  }
}

// Gathers all problems instead of stopping at the first, and creates nothing. The folders of
// windir and the drives must exist, while work folders may be absent.
std::vector<std::string> CheckHostFolders(const HostConfig& config, std::string_view fileName) {
  const std::string file(fileName);
  std::vector<std::string> problems;
  // Passing an error code keeps the filesystem calls from throwing: a path that cannot be examined
  // makes is_directory false.
  std::error_code ec;
  if (!fs::is_directory(config.winDir, ec))
    problems.push_back(file + ":1: windir " + config.winDir +
                       " is not a folder; name the folder that holds VINTREL.INI and ZOVUD.INI");
  for (const auto& d : config.drives) {
    if (!fs::is_directory(d.path, ec))
      problems.push_back(file + ":" + std::to_string(d.line) + ": the folder " + d.path +
                         " of drive " + d.letter +
                         " does not exist; make it or fix the path (the host creates no drive "
                         "folder)");
  }
  for (const auto& u : config.users) {
    const fs::path work(u.workDirectoryHostPath);
    // symlink_status looks at a link itself, so a link whose target is gone counts as existing, is
    // no folder, and is reported. A path where nothing stands passes.
    if (fs::exists(fs::symlink_status(work, ec)) && !fs::is_directory(work, ec))
      problems.push_back(file + ":" + std::to_string(u.workDirectoryLine) + ": workdir " +
                         u.workDirectoryHostPath + " of user '" + u.section +
                         "' is not a folder; name a folder or a path where one can be made");
  }
  if (config.door) {
    const fs::path root(config.door->workRootHostPath);
    if (fs::exists(fs::symlink_status(root, ec)) && !fs::is_directory(root, ec))
      problems.push_back(file + ":" + std::to_string(config.door->workRootLine) +
                         ": the door's work root " + config.door->workRootHostPath +
                         " is not a folder; name a folder or a path where one can be made");
  }
  return problems;
}

HostConfigResult LoadHostConfig(const std::string& path) {
  const platform::WholeFile text = platform::ReadWholeFile(path);
  if (!text.bytes) return platform::Failure{text.error};
  std::error_code ec;
  // Made absolute first, since the parent of a bare file name such as "host.ini" is empty and
  // would give relative paths no folder to start from.
  fs::path base = fs::absolute(fs::path(path), ec).parent_path();
  HostConfigResult r = ParseHostConfig(*text.bytes, path, base.string());
  if (r) {
    const std::vector<std::string> problems = CheckHostFolders(*r, path);
    // Only the first problem fits in the result; a caller that wants them all calls
    // CheckHostFolders itself.
    if (!problems.empty()) return platform::Failure{problems.front()};
  }
  return r;
}

}  // namespace host
