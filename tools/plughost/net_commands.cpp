// plughost serve and plughost passwd: their command lines.
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/net/login.h"
#include "tools/plughost/net_server.h"
#include "tools/plughost/setup_check.h"

namespace plughost {
namespace {

const char kServeUsage[] =
    "usage: plughost serve MODULE --config FILE [--listen ADDR:PORT] [--ssh ADDR:PORT]\n"
    "  serves the module to telnet callers (default: the [server] section's listen,\n"
    "  else 127.0.0.1:2323) and to SSH callers (default: its ssh, else none);\n"
    "  SIGINT or SIGTERM stops it\n";
const char kPasswdUsage[] =
    "usage: plughost passwd NAME --config FILE\n"
    "  reads the new password of [user NAME] twice from standard input and stores its hash\n";

// argv[1..]: one positional value and --config, plus --listen and --ssh for serve.
bool ReadArguments(int argc, char** argv, std::string& positional, std::string& config,
                   std::string* listen, std::string* ssh = nullptr) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option counts only with a value after it. A trailing --config fails the i + 1 < argc test
    // and, as it starts with --, ends in the error below. So does --listen for passwd, which
    // passes null for it.
    if ((a == "--config" || (listen && a == "--listen") || (ssh && a == "--ssh")) && i + 1 < argc) {
      (a == "--config" ? config : a == "--listen" ? *listen : *ssh) = argv[++i];
    } else if (!a.starts_with("--") && positional.empty()) {
      positional = a;
    } else {
      std::cerr << "plughost: unexpected argument " << a << "\n";
      return false;
    }
  }
  // Only these two are required. An empty listen or ssh is left for ServeCommand to fill from the
  // configuration.
  return !positional.empty() && !config.empty();
}

// One line from standard input; with the echo off when it is a terminal.
bool ReadSecretLine(const char* prompt, std::string& line) {
  // With piped input there is no prompt and the terminal settings are not touched, so a script can
  // feed both lines.
  const bool tty = isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::cerr << prompt << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    // Only ECHO is cleared in the copy. Line editing stays on, so Backspace still works and
    // getline gets the line at Enter.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    // Restored whether or not a line was read, since the setting belongs to the terminal and would
    // outlive this process. The caller's Enter was not echoed, hence the newline after it.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  // getline drops only the \n, so input with CRLF line ends would otherwise put a \r into the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ok;
}

// Writes text to path through a file beside it, so the configuration is never half written.
bool Replace(const std::string& path, const std::string& text) {
  // Beside the target means on the same file system, which rename needs to swap the file in one
  // step.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // A full disk may show only when the buffer is written out. Returning here skips the rename,
    // so the old file stays.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  // The rename brings the new file's own mode along, so the old file's mode is copied to it first.
  std::filesystem::permissions(temporary, std::filesystem::status(path, ec).permissions(), ec);
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace

// Returns 2 for a bad command line, 1 when the configuration, module or database stops the start,
// and otherwise what RunServer returns.
int ServeCommand(int argc, char** argv) {
  std::string module, configPath, listen, ssh;
  if (!ReadArguments(argc, argv, module, configPath, &listen, &ssh)) {
    std::cerr << kServeUsage;
    return 2;
  }
  host::HostConfigResult config = host::LoadHostConfig(configPath);
  if (!config) {
    std::cerr << "plughost: " << config.reason() << "\n";
    return 1;
  }
  // The module is loaded in Call::Use, during a call; this test reports a wrong path at the start
  // instead.
  if (access(module.c_str(), R_OK) != 0) {
    std::cerr << "plughost: the module " << module << " cannot be read\n";
    return 1;
  }
  config->ExportEnvironment();
  // Without a database every search would say "No matches" for as long as the server runs.
  if (const std::vector<Finding> problems = DatabaseUnreadable(*config); !problems.empty()) {
    for (const Finding& p : problems) std::cerr << "plughost serve: " << p.text << "\n";
    std::cerr << "plughost serve: there is no database to serve; not started (plughost check "
                 "--config "
              << configPath << " looks at the whole setup)\n";
    return 1;
  }
  // Each address falls back by itself: with --ssh alone, the telnet address still comes from the
  // configuration.
  return RunServer(module, *config, listen.empty() ? config->server.listen : listen,
                   ssh.empty() ? config->server.ssh : ssh);
}

int PasswdCommand(int argc, char** argv) {
  std::string name, configPath;
  if (!ReadArguments(argc, argv, name, configPath, nullptr)) {
    std::cerr << kPasswdUsage;
    return 2;
  }
  host::HostConfigResult config = host::LoadHostConfig(configPath);
  if (!config) {
    std::cerr << "plughost: " << config.reason() << "\n";
    return 1;
  }
  // Looked up before the prompts, so a mistyped name costs no typing. From here on user->section
  // names the section, not the name as typed.
  const host::HostUser* user = config->FindUser(name);
  if (!user) {
    std::cerr << "plughost: " << configPath << " has no [user " << name << "]\n";
    return 1;
  }
  std::string first, second;
  if (!ReadSecretLine("New password: ", first) || !ReadSecretLine("Again: ", second)) {
    std::cerr << "plughost: the password must be given twice\n";
    return 1;
  }
  if (first != second || first.empty()) {
    std::cerr << "plughost: "
              << (first.empty() ? "an empty password is refused" : "the two passwords differ")
              << "; nothing changed\n";
    return 1;
  }
  const std::string hash = host::HashPassword(first);
  // WithPassword edits the file's text, not the parsed configuration, so the file is read again as
  // raw bytes.
  std::ifstream in(configPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<std::string> changed = host::WithPassword(text.str(), user->section, hash);
  // The order matters: an empty hash or a missing result stops the chain before Replace, so the
  // file is untouched and changed is never dereferenced empty.
  if (hash.empty() || !changed || !Replace(configPath, *changed)) {
    std::cerr << "plughost: the password could not be stored in " << configPath << "\n";
    return 1;
  }
  std::cout << "The password of " << user->section << " is set in " << configPath << ".\n";
  return 0;
}

}  // namespace plughost
