/*
 * Takes an SSH caller through the login checks that telnet callers face and ends with a user and
 * terminal facts, or with nothing. OpenSsh hands an Authenticator to conn.Open, which asks it
 * about each user name and password; its answers come from the shared LoginChecks, which also
 * holds the deadline and the failure count. When Open reports ready, the user is copied out of the
 * Authenticator before it goes out of scope.
 */
#include "tools/plughost/net_ssh.h"

#include "platform/text_codec.h"

namespace plughost {
namespace {

const char kRefusedText[] = "Too many failed logins from your address; please call again later.";
const char kTimeUpText[] = "Too many failed logins; please call again later.";
const char kStoppingText[] = "The BBS is shutting down.";

// The SSH user name as the login takes a typed one: at most kMaxLoginText characters.
std::string LoginName(const std::string& user) { return user.substr(0, kMaxLoginText); }

// The configured users, checked as the telnet login checks them: every password try (the
// password method or keyboard-interactive's answer) is a try of the login; "none" and other
// methods are not. The guest needs no password.
class Authenticator : public host::SshAuthenticator {
 public:
  Authenticator(const CallerContext& c, LoginChecks& checks) : c_(c), checks_(checks) {}

  // The && stops before checks_ when the name needs a password, so a request without one is turned
  // down and never reaches the login checks.
  bool Open(const std::string& user) override {
    const std::string name = LoginName(user);
    const host::LoginCheck check = host::CheckName(*c_.config, name);
    return !check.needsPassword &&
           checks_.Check(name, check, "", user_) == LoginChecks::Verdict::kAccepted;
  }

  Verdict Password(const std::string& user, const std::string& password,
                   std::string& why) override {
    const std::string name = LoginName(user);
    const host::LoginCheck check = host::CheckName(*c_.config, name);
    switch (checks_.Check(name, check, password, user_)) {
      case LoginChecks::Verdict::kAccepted:
        return Verdict::kAccept;
      case LoginChecks::Verdict::kRefused:
        why = kRefusedText;
        return Verdict::kEnd;
      case LoginChecks::Verdict::kTimeUp:
        why = kTimeUpText;
        return Verdict::kEnd;
      case LoginChecks::Verdict::kStopped:
        why = kStoppingText;
        return Verdict::kEnd;
      case LoginChecks::Verdict::kRejected:
        break;
    }
    // Only a wrong password gets this far. If kLoginTries were 3, a count of 2 would let the
    // client ask again and a count of 3 would end the connection.
    if (checks_.Failed() < host::kLoginTries) return Verdict::kReject;
    c_.log("the login ends after " + std::to_string(host::kLoginTries) + " failed tries");
    why = "Too many tries.";
    return Verdict::kEnd;
  }

  const host::HostUser* user() const { return user_; }

 private:
  const CallerContext& c_;
  LoginChecks& checks_;
  // Set only through the Check calls, which are given it as their last argument; null until then.
  // The record is not owned here.
  const host::HostUser* user_ = nullptr;
};

}  // namespace

platform::Result<std::unique_ptr<host::SshServer>> MakeSshServer(
    const host::ServerSettings& server, const std::function<void(const std::string&)>& log) {
  platform::Result<std::vector<host::SshHostKey>> keys = host::LoadHostKeys(server.sshKeys, true);
  if (!keys) return platform::Failure{keys.reason()};
  for (const host::SshHostKey& k : *keys)
    log("ssh host key " + k.type + " " + k.fingerprint + " (" + k.path + ")");
  return host::SshServer::Make(*keys, {server.sshKeyExchange, server.sshCiphers, server.sshMacs,
                                       server.sshHostKeyAlgorithms});
}

std::optional<SshArrival> OpenSsh(host::SshConnection& conn, const CallerContext& c,
                                  LoginChecks& checks) {
  // The callback holds c by reference and stays on conn after this function returns, so c must
  // outlive conn's use of it.
  conn.LogRefusals([&c](const std::string& what) { c.log("ssh: " + what); });
  Authenticator auth(c, checks);
  switch (conn.Open(checks.end(), auth)) {
    case host::SshConnection::Opened::kReady: {
      SshArrival a;
      a.user = auth.user();
      const std::optional<std::string>& type = conn.terminalType();
      if (type && !type->empty()) a.facts.type = *type;
      a.facts.naws = conn.size();
      // The result is dropped on purpose: the size is already in facts.naws, and a change left
      // pending could be taken for a new one later in the call.
      conn.TakeSizeChange();
      return a;
    }
    case host::SshConnection::Opened::kEnded:
      break;  // the client has been told; the log says why
    case host::SshConnection::Opened::kTimeUp:
      c.log("the login's time is up");
      conn.Refuse("The login's time is up.");
      break;
    case host::SshConnection::Opened::kWoken:
      // Waking does not always mean a stop, so the shutdown text is sent only when checks says the
      // server is stopping.
      conn.Refuse(checks.stopping() ? kStoppingText : "");
      break;
    case host::SshConnection::Opened::kClosed:
      c.log("the caller's connection closed before the login was done");
      break;
    case host::SshConnection::Opened::kFailed:
      c.log("ssh: " + platform::LogText(conn.error()));
      break;
  }
  return std::nullopt;
}

}  // namespace plughost
