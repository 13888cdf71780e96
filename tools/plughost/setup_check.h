// `plughost check`: the sysop's look at a BBS's setup before it opens, one line per finding
// with what to do. It reads what the module and the host will read, the way they read it:
// the host's configuration, VINTREL.INI and ZOVUD.INI through the platform's profile reader
// (each key with the value the module takes, a warning where that differs from what is
// written), the four database files through the database check (filedb/db_check.h), the help
// files, each library's folder and the files the host finds in it (through its own check of a
// file behind an id), each user's work folder (there or can be made, writable, not in use) and
// the drives.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/session/config.h"

namespace plughost {

struct Finding {
  enum class Kind { kOk, kWarning, kProblem };
  Kind kind = Kind::kOk;
  std::string text;  // UTF-8, one line
};

// What the check says of a database the module cannot read: DATA (ZOVUD.INI) that names no
// folder, or a database file that cannot be read there; nothing when the four files can be
// read. plughost serve refuses to start on it. The configuration's environment must be
// exported.
std::vector<Finding> DatabaseUnreadable(const host::HostConfig& config);

// Every finding for the configuration file at configPath. Exports the configuration's
// environment (the profile reader and the module's paths read it).
std::vector<Finding> CheckSetup(const std::string& configPath);

// Prints the findings ("ok: ", "warning: ", "problem: " and the text) and a summary line; 0
// when there is no warning and no problem, 1 otherwise.
int PrintCheck(const std::vector<Finding>& findings, const std::string& configPath,
               std::ostream& out);

}  // namespace plughost
