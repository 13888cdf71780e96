// The DOS code pages of the BBS world as Unicode: 437 (the DOS-era clients' terminals and
// most listings), 850 (western Europe) and 866 (Cyrillic). One table of each, compiled in:
// nothing depends on the system's converters having them.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

enum class DosCodePage : std::uint8_t { k437, k850, k866 };

// The character byte b shows; bytes below 0x80 are ASCII (the control range reads as
// itself).
char32_t DosChar(DosCodePage page, std::uint8_t b);
// The byte that shows c (the inverse of DosChar), or nothing when the code page has none.
std::optional<std::uint8_t> DosByte(DosCodePage page, char32_t c);

}  // namespace platform
