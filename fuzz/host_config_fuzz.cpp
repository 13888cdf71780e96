// The reference host's configuration and script files over arbitrary text.
//   input: configuration #LVX# script
// Checked: each parse gives a result or an error text that names the file and line; a
// configuration's keys stay within what a module's key store takes.
#include "fuzz/support/fuzz_support.h"
#include "host/session/config.h"
#include "host/session/ini_file.h"
#include "tools/plughost/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 2);
  const std::string config(parts[0].begin(), parts[0].end());
  const std::string script(parts[1].begin(), parts[1].end());

  const host::IniResult ini = host::ParseIni(config, "h.ini");
  fuzz::Check(ini.ok() == ini.reason().empty(), "an INI gives a document or an error");

  const host::HostConfigResult c = host::ParseHostConfig(config, "h.ini", "/srv");
  fuzz::Check(c.ok() == c.reason().empty(), "a configuration or an error");
  if (!c.reason().empty())
    fuzz::Check(c.reason().rfind("h.ini", 0) == 0, "the error names the file");
  if (c) {
    for (const host::HostUser& user : c->users) {
      fuzz::Check(user.keys.size() <= host::kMaxKeys, "at most kMaxKeys keys");
      for (const std::string& key : user.keys) {
        fuzz::Check(key.size() <= host::kMaxKeyLength, "keys within kMaxKeyLength");
      }
    }
    for (const host::HostUser& user : c->users) (void)c->HostPathOf(user.workDirectory);
  }

  const host::ScriptResult s = host::ParseScript(script, "s.txt");
  fuzz::Check(s.actions.has_value() == s.error.empty(), "a script or an error");
  if (!s.error.empty()) fuzz::Check(s.error.rfind("s.txt", 0) == 0, "the error names the file");
  return 0;
}
