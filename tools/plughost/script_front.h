// The script front end: plays a script of user actions against the module and prints a
// transcript of every screen and every call.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/common/file_preview.h"
#include "tools/common/host_config.h"
#include "tools/common/host_script.h"
#include "tools/plughost/module.h"

namespace plughost {

// Runs every use of the script; false when the script or the module failed (the transcript
// then ends with the error).
bool RunScript(const Module& m, const tools::HostConfig& config, const tools::HostUser& firstUser,
               const std::vector<tools::ScriptAction>& actions, const std::string& scriptName,
               std::ostream& out);

// Prints the downloads handed over in a use.
void PrintDownloads(std::ostream& out, const tools::HostFiles& files,
                    const std::vector<std::uint32_t>& downloads);

}  // namespace plughost
