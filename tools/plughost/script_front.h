// The script front end: plays a script of user actions against the module and prints a
// transcript of every screen and every call.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/file_preview.h"
#include "tools/plughost/module.h"
#include "tools/plughost/script.h"

namespace plughost {

// Runs every use of the script; false when the script or the module failed (the transcript
// then ends with the error).
bool RunScript(const Module& m, const host::HostConfig& config, const host::HostUser& firstUser,
               const std::vector<host::ScriptAction>& actions, const std::string& scriptName,
               std::ostream& out);

// Prints the downloads handed over in a use.
void PrintDownloads(std::ostream& out, const host::HostFiles& files,
                    const std::vector<std::uint32_t>& downloads);

}  // namespace plughost
