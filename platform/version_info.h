// Version information of module files (ELF, PE, NE): the version resource (type 16, name 1)
// and lookups in its block.
//
// Two block layouts are read. The 32-bit one: every node is wLength, wValueLength, wType
// (1 text, 0 binary), a NUL-terminated UTF-16 key, DWORD padding, the value (wValueLength
// characters of text or bytes of binary), DWORD padding, then its children. The 16-bit one
// (NE modules): wLength, wValueLength (bytes), a NUL-terminated ANSI key, and the rest as
// above. The root is "VS_VERSION_INFO" with the fixed file information as its value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::uint32_t kFixedFileInfoSize = 52;

// The number of bytes GetFileVersionInfo copies: the length of the file's version block.
// 0 when the file is missing, is no module, has no version resource, or the block is
// damaged anywhere (every node must lie inside its parent and the resource).
std::uint32_t GetFileVersionInfoSize(const char* path);

// Copies the version block into the start of `out`. False, with `out` untouched, when the
// file has no sound version block or `out` is shorter than it.
bool GetFileVersionInfo(const char* path, std::span<std::uint8_t> out);

// True when `block` starts with a sound version block of either layout.
bool IsVersionBlock(std::span<const std::uint8_t> block);

struct VersionValue {
  // A binary value (the fixed file information, the translation table), inside the block.
  std::span<const std::uint8_t> bytes;
  // A text value in code page 1252, without its NUL.
  std::string text;
  bool isText = false;
  // Bytes of a binary value; characters of a text including its NUL; 0 for a node without
  // a value, such as "\StringFileInfo".
  std::uint32_t length = 0;
};

// Looks up a path of keys separated by '\' ("\" or "" for the root's value,
// "\VarFileInfo\Translation", "\StringFileInfo\040904e4\CompanyName"). Keys match without
// regard to case; empty path components are skipped. nullopt when a key is missing or the
// block is damaged on the way.
std::optional<VersionValue> VerQueryValue(std::span<const std::uint8_t> block,
                                          const char* subBlock);

}  // namespace platform
