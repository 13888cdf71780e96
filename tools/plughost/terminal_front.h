// The terminal front end (ncurses): one use of the module with its dialogs on the screen.
#pragma once

#include <ostream>
#include <string>

#include "host/session/config.h"
#include "host/session/module.h"
#include "host/session/use.h"

namespace plughost {

// Runs one use; afterwards prints what went wrong, if anything, and the downloads handed
// over. logPath: where the calls go (empty: nowhere); downloadsDir: where the files handed
// over are copied (empty: nowhere).
bool RunTerminal(const host::Module& m, const host::HostConfig& config, const host::HostUser& user,
                 const std::string& logPath, std::ostream& out,
                 const std::string& downloadsDir = {});

}  // namespace plughost
