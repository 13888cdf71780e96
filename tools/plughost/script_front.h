// The script front end: plays a script of user actions against the module and prints a
// transcript of every screen and every call.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/files/file_preview.h"
#include "host/session/config.h"
#include "host/session/module.h"
#include "host/session/online.h"
#include "host/session/use.h"
#include "tools/plughost/script.h"

namespace plughost {

// Runs every use of the script; false when the script or the module failed (the transcript
// then ends with the error).
bool RunScript(const host::Module& m, const host::HostConfig& config,
               const host::HostUser& firstUser, const std::vector<host::ScriptAction>& actions,
               const std::string& scriptName, std::ostream& out);

// Prints the downloads handed over in a use.
void PrintDownloads(std::ostream& out, const std::vector<host::HandOver>& downloads);

}  // namespace plughost
