// The definition the case-ignoring block search is checked against, for the tests and the
// fuzz target: the needle at some place, each byte compared by its lower-case form.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ansi.h"

namespace reference {

inline bool OccursIgnoringCase(std::span<const std::uint8_t> text, std::string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; all && k < needle.size(); ++k) {
      all = platform::ToLowerAnsi(text[i + k]) ==
            platform::ToLowerAnsi(static_cast<unsigned char>(needle[k]));
    }
    if (all) return true;
  }
  return needle.empty();
}

}  // namespace reference
