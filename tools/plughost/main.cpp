// plughost: the reference host. Loads a plug-in module, provides the host services, and runs
// a use of it in the terminal or from a script. See docs/plughost.md.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/config.h"
#include "tools/plughost/module.h"
#include "tools/plughost/script.h"
#include "tools/plughost/script_front.h"
#include "tools/plughost/terminal_front.h"

namespace {

const char kUsage[] =
    "usage: plughost MODULE [--config FILE] [--user NAME] [--script FILE] [--log FILE]\n"
    "  MODULE           the plug-in module to load (e.g. build/lorvexf.so)\n"
    "  --config FILE    the host configuration (default: plughost.ini)\n"
    "  --user NAME      run as the [user NAME] of the configuration (default: the first)\n"
    "  --script FILE    play the user actions of FILE and print a transcript\n"
    "  --log FILE       terminal mode: write every call to FILE\n";

void SetEnvironment(const host::HostConfig& c) {
  // The module reads its profiles and DOS drives from these (set before it is loaded).
  c.ExportEnvironment();
  if (!c.timeZone.empty()) {
    setenv("TZ", c.timeZone.c_str(), 1);
    tzset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string modulePath, configPath = "plughost.ini", userName, scriptPath, logPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "plughost: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      out = argv[++i];
    };
    if (a == "--config")
      value(configPath);
    else if (a == "--user")
      value(userName);
    else if (a == "--script")
      value(scriptPath);
    else if (a == "--log")
      value(logPath);
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a.starts_with("--") || !modulePath.empty()) {
      std::cerr << "plughost: unexpected argument " << a << "\n" << kUsage;
      return 2;
    } else {
      modulePath = a;
    }
  }
  if (modulePath.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  host::HostConfigResult config = host::LoadHostConfig(configPath);
  if (!config.config) {
    std::cerr << "plughost: " << config.error << "\n";
    return 1;
  }
  const host::HostConfig& cfg = *config.config;
  const host::HostUser* user = userName.empty() ? &cfg.users.front() : cfg.FindUser(userName);
  if (!user) {
    std::cerr << "plughost: " << configPath << " has no [user " << userName << "]\n";
    return 1;
  }

  std::vector<host::ScriptAction> actions;
  if (!scriptPath.empty()) {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
      std::cerr << "plughost: " << scriptPath << ": cannot be read\n";
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    host::ScriptResult script = host::ParseScript(text.str(), scriptPath);
    if (!script.actions) {
      std::cerr << "plughost: " << script.error << "\n";
      return 1;
    }
    actions = std::move(*script.actions);
  } else if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "plughost: there is no terminal here. Run a scripted session instead:\n"
                 "  plughost MODULE --config FILE --script SCRIPT   (see docs/plughost.md)\n";
    return 2;
  }

  SetEnvironment(cfg);
  std::string error;
  std::optional<plughost::Module> module = plughost::Module::Load(modulePath, error);
  if (!module) {
    std::cerr << "plughost: " << error << "\n";
    return 1;
  }
  bool ok;
  if (!scriptPath.empty()) {
    std::string shown = scriptPath.substr(scriptPath.find_last_of('/') + 1);
    ok = plughost::RunScript(*module, cfg, *user, actions, shown, std::cout);
  } else {
    ok = plughost::RunTerminal(*module, cfg, *user, logPath, std::cout);
  }
  return ok ? 0 : 1;
}
