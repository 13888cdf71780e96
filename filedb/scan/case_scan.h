// A search of a span of bytes for a text with the case of letters ignored by the code page's
// case mapping, fast enough to run over a whole block before its records are looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "filedb/scan/nul_map.h"

namespace filedb {

// True when `needle` occurs in `bytes` with each byte taken as any byte of the same lower-case
// form (platform::ToLowerAnsi); true for an empty needle. Either way `nuls` (if given) maps
// the NULs of the first NulMap::kBytes bytes: those before the first match found in the same
// pass, the rest after it.
bool OccursIgnoringCase(std::span<const std::uint8_t> bytes, std::string_view needle,
                        NulMap* nuls = nullptr);

// The most needles AllOccurIgnoringCase looks for in its one pass.
inline constexpr std::size_t kMaxScanNeedles = 4;

// True when every one of `needles` (at most kMaxScanNeedles; true for none) occurs in `bytes`
// as OccursIgnoringCase takes it, all of them looked for together in one pass over the
// bytes. `nuls` (if given) maps the NULs of the first NulMap::kBytes bytes either way.
bool AllOccurIgnoringCase(std::span<const std::uint8_t> bytes,
                          std::span<const std::string_view> needles, NulMap* nuls = nullptr);

}  // namespace filedb
