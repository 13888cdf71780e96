// A small strict INI reader for the host's own files (its configuration). The plug-in's
// profiles are read through the platform's profile reader, as the plug-in reads them (see
// module_profiles.h). Lines: "[section]", "key = value", comments starting with
// ';' or '#'; a value in double quotes keeps its text exactly. Errors name the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace host {

struct IniEntry {
  std::string key;
  std::string value;
  int line = 0;
};

struct IniSection {
  std::string name;  // as written, without the brackets
  int line = 0;
  std::vector<IniEntry> entries;

  // Keys compare without regard to ASCII case.
  const IniEntry* Find(std::string_view key) const;
};

struct IniDocument {
  std::vector<IniSection> sections;
  const IniSection* Find(std::string_view name) const;
};

// The document, or its first problem as "NAME:LINE: what".
using IniResult = platform::Result<IniDocument>;

// Duplicate sections and duplicate keys within a section are errors, as are entries before
// the first section and lines of no known form.
IniResult ParseIni(std::string_view text, std::string_view fileName);

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace host
