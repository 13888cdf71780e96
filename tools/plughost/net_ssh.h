// The SSH side of plughost serve. In the server: the listener's shared state (host keys,
// made at the first start, and algorithms), made before any caller's process. In a caller's
// process: the connection opened (key exchange, the SSH user name and password checked as
// the telnet login checks them, the session channel with its pty and shell), which stands in
// for the telnet options and the login screen; the call then goes on as a telnet call does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/net/ssh_connection.h"
#include "host/net/terminal_probe.h"
#include "host/session/config.h"
#include "tools/plughost/net_login.h"

namespace plughost {

// The listener's state for the configuration: its host keys loaded (the missing ones made)
// and each key's fingerprint logged, the algorithms set; or why not.
platform::Result<std::unique_ptr<host::SshServer>> MakeSshServer(
    const host::ServerSettings& server, const std::function<void(const std::string&)>& log);

struct SshArrival {
  const host::HostUser* user = nullptr;
  host::TerminalFacts facts;  // what the pty request said
};

// Opens the caller's connection within the login's time (checks.Start() first); the user and
// the terminal, or nothing when the call ends before a shell (the client told why, the log
// too).
std::optional<SshArrival> OpenSsh(host::SshConnection& conn, const CallerContext& c,
                                  LoginChecks& checks);

}  // namespace plughost
