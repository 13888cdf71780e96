// plughost: the reference host. Loads a plug-in module, provides the host services, and runs
// a use of it in the terminal or from a script. See docs/plughost.md.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "host/session/config.h"
#include "host/session/module.h"
#include "platform/whole_file.h"
#include "tools/plughost/door.h"
#include "tools/plughost/net_server.h"
#include "tools/plughost/script.h"
#include "tools/plughost/script_front.h"
#include "tools/plughost/setup_check.h"
#include "tools/plughost/terminal_front.h"

namespace {

// Goes to standard output for --help and to standard error after a mistake in the arguments.
const char kUsage[] =
    "usage: plughost MODULE [--config FILE] [--user NAME] [--script FILE] [--log FILE]\n"
    "                [--downloads DIR]\n"
    "       plughost check [--config FILE]   the sysop's check of the setup (exit 1: act on it)\n"
    "       plughost serve MODULE --config FILE [--listen ADDR:PORT] [--ssh ADDR:PORT]\n"
    "       plughost passwd NAME --config FILE\n"
    "       plughost door MODULE DROPFILE --config FILE [--connect HOST:PORT | --socket N]\n"
    "                    [--size COLSxROWS]\n"
    "  MODULE           the plug-in module to load (e.g. build/lorvexf.so)\n"
    "  --config FILE    the host configuration (default: plughost.ini)\n"
    "  --user NAME      run as the [user NAME] of the configuration (default: the first)\n"
    "  --script FILE    play the user actions of FILE and print a transcript\n"
    "  --log FILE       terminal mode: write every call to FILE\n"
    "  --downloads DIR  terminal mode: copy each file handed over into DIR\n";

void SetEnvironment(const host::HostConfig& c) {
  // The module reads its profiles and DOS drives from these (set before it is loaded).
  c.ExportEnvironment();
}

// What the plain form of the command line gave. An empty string means that the option was not
// given; configPath alone starts with a default.
struct Options {
  std::string modulePath, configPath = "plughost.ini", userName, scriptPath, logPath;
  std::string downloadsDir;  // empty: nothing is copied
};

// Reads the command line into o; an exit status when the program ends here (help, misuse).
std::optional<int> ParseArguments(int argc, char** argv, Options& o) {
  // Options and the module may come in any order, and an option given twice keeps its last value.
  // The first word that is no option is the module; a second one is an error.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the word after the option as its value. Moving i on here keeps the loop from reading
    // that word as an argument of its own. False means the error is already printed.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "plughost: " << a << " needs a value\n" << kUsage;
        return false;
      }
      out = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--config")
      ok = value(o.configPath);
    else if (a == "--user")
      ok = value(o.userName);
    else if (a == "--script")
      ok = value(o.scriptPath);
    else if (a == "--log")
      ok = value(o.logPath);
    else if (a == "--downloads")
      ok = value(o.downloadsDir);
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      // Help ends the run at once with status 0, so the arguments after it are not read.
      return 0;
    } else if (a.starts_with("--") || !o.modulePath.empty()) {
      std::cerr << "plughost: unexpected argument " << a << "\n" << kUsage;
      return 2;
    } else {
      o.modulePath = a;
    }
    // Checked once for all the options that take a value.
    if (!ok) return 2;
  }
  if (o.modulePath.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  return std::nullopt;
}

// The actions of the script at path; false when it cannot be read or is wrong (said why).
bool ReadScript(const std::string& path, std::vector<host::ScriptAction>& actions) {
  const platform::WholeFile text = platform::ReadWholeFile(path);
  // Reading and parsing fail separately, each with its own text. The caller's list is replaced
  // only when both have worked.
  if (!text.bytes) {
    std::cerr << "plughost: " << text.error << "\n";
    return false;
  }
  host::ScriptResult script = host::ParseScript(*text.bytes, path);
  if (!script.actions) {
    std::cerr << "plughost: " << script.error << "\n";
    return false;
  }
  actions = std::move(*script.actions);
  return true;
}

// plughost check [--config FILE]
int RunCheckCommand(int argc, char** argv) {
  std::string configPath = "plughost.ini";
  // Starts at 2 because this command gets the whole command line, with "check" still at argv[1].
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // A --config at the end with no value fails this test and is reported as an unexpected
    // argument.
    if (a == "--config" && i + 1 < argc) {
      configPath = argv[++i];
    } else {
      std::cerr << "plughost: unexpected argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  // The exit status of the check is whatever PrintCheck returns.
  return plughost::PrintCheck(plughost::CheckSetup(configPath), configPath, std::cout);
}

}  // namespace

// Picks a subcommand or runs one use of a module. For a use, the arguments, configuration, user
// and script are all settled before the module is loaded, so a mistake in them ends the run
// without running module code. Status 2 is for wrong usage or a missing terminal, 1 for a failure,
// 0 for a use that went well.
int main(int argc, char** argv) {
  // A write past a file-size limit fails and is reported, instead of ending the host.
  std::signal(SIGXFSZ, SIG_IGN);
  // Subcommands are matched on the first argument before the options are parsed, so a module file
  // with the bare name of a subcommand cannot be given there.
  if (argc >= 2 && std::string(argv[1]) == "check") return RunCheckCommand(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "serve")
    return plughost::ServeCommand(argc - 1, argv + 1);
  // These commands get the arguments moved on by one, so that the subcommand's name is their
  // argv[0].
  if (argc > 1 && std::string(argv[1]) == "door") return plughost::DoorCommand(argc - 1, argv + 1);
  if (argc > 1 && std::string(argv[1]) == "passwd")
    return plughost::PasswdCommand(argc - 1, argv + 1);
  Options o;
  if (std::optional<int> status = ParseArguments(argc, argv, o)) return *status;
  const std::string& configPath = o.configPath;
  const std::string& userName = o.userName;

  host::HostConfigResult config = host::LoadHostConfig(configPath);
  if (!config) {
    std::cerr << "plughost: " << config.reason() << "\n";
    return 1;
  }
  const host::HostConfig& cfg = *config;
  // With debug on, what the sysop's check would point out goes to standard error first.
  if (cfg.debug) {
    // The findings are only printed; the run goes on whatever they say.
    for (const auto& f : plughost::CheckSetup(configPath))
      if (f.kind != plughost::Finding::Kind::kOk) std::cerr << "plughost check: " << f.text << "\n";
  }
  // Without --user the first user of the configuration is taken. front() needs a list that is not
  // empty, so a configuration that loads must hold at least one user.
  const host::HostUser* user = userName.empty() ? &cfg.users.front() : cfg.FindUser(userName);
  if (!user) {
    std::cerr << "plughost: " << configPath << " has no [user " << userName << "]\n";
    return 1;
  }

  std::vector<host::ScriptAction> actions;
  if (!o.scriptPath.empty()) {
    // With a script no terminal is needed; without one both standard input and standard output
    // must be terminals.
    if (!ReadScript(o.scriptPath, actions)) return 1;
  } else if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "plughost: there is no terminal here. Run a scripted session instead:\n"
                 "  plughost MODULE --config FILE --script SCRIPT   (see docs/plughost.md)\n";
    return 2;
  }

  // Must stay ahead of the load on the next line, which can already run the module's start-up
  // code.
  SetEnvironment(cfg);
  platform::Result<host::Module> module = host::Module::Load(o.modulePath);
  if (!module) {
    std::cerr << "plughost: " << module.reason() << "\n";
    return 1;
  }
  bool ok;
  if (!o.scriptPath.empty()) {
    // The transcript gets the file name without its directories: "tests/a.txt" gives "a.txt".
    // Without a slash find_last_of returns npos, npos + 1 wraps to 0, and the whole path is kept.
    std::string shown = o.scriptPath.substr(o.scriptPath.find_last_of('/') + 1);
    // A scripted run does not use --log or --downloads; only the terminal run below is given them.
    ok = plughost::RunScript(*module, cfg, *user, actions, shown, std::cout);
  } else {
    ok = plughost::RunTerminal(*module, cfg, *user, o.logPath, std::cout, o.downloadsDir);
  }
  return ok ? 0 : 1;
}
