// plughost serve: a telnet and SSH server for the module. It accepts callers on the loopback
// (or the addresses configured), gives each a process of its own (forked; the process logs the
// caller in, loads the module and runs the call) and, once logged in, the lowest free node;
// passes arrivals and departures between the
// nodes, and logs one line per event (broadcasts included) to standard error and its log file.
// SIGINT and SIGTERM stop it: every caller's use ends through PLUGDESTROY first.
#pragma once

#include <string>

#include "host/session/config.h"

namespace plughost {

// Serves until stopped, telnet callers on `listen` and SSH callers on `sshListen` (empty:
// none); the exit status.
int RunServer(const std::string& modulePath, const host::HostConfig& config,
              const std::string& listen, const std::string& sshListen);

// `plughost serve` and `plughost passwd` from the command line (argv[0] is the subcommand).
int ServeCommand(int argc, char** argv);
int PasswdCommand(int argc, char** argv);

}  // namespace plughost
