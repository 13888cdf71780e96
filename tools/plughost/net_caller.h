// One caller of plughost serve, in the process the server forked for it: the terminal
// (telnet options, probes) and the login screen, or the SSH connection's authentication and
// pty; then the use of the module with its dialogs drawn on the caller's screen, and the
// downloads handed over, listed at the end.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include "host/session/config.h"

namespace host {
class SshServer;
}

namespace plughost {

struct CallerContext {
  const host::HostConfig* config = nullptr;
  std::string modulePath;
  std::uint32_t call = 0;  // the connection's number, which names it in the log until its login
  int control = -1;        // the socket to the server (NetMessage datagrams)
  int wake = -1;           // readable once the server is stopping (a signal arrived)
  const volatile std::sig_atomic_t* stop = nullptr;
  std::function<void(const std::string&)> log;  // one event per line, as it stands
  // The SSH listener's state when the connection came to it; null for telnet.
  const host::SshServer* ssh = nullptr;
};

// Runs the call on the connected socket fd (taken over); the exit status of the process.
int RunCaller(int fd, const CallerContext& c);

}  // namespace plughost
