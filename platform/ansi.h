// Code page 1252 (Windows ANSI) character classes, case mapping and string helpers.
#pragma once

#include <cstddef>

namespace platform {

// IsCharAlphaNumeric of the ANSI code page, for every byte value.
bool IsCharAlphaNumeric(unsigned char c);
bool IsCharAlpha(unsigned char c);
unsigned char ToUpperAnsi(unsigned char c);
unsigned char ToLowerAnsi(unsigned char c);

// lstrcmpi: compares two texts without regard to case by the code page 1252 case mapping
// (letter by letter; no locale word sort). <0, 0, >0.
int CompareTextNoCase(const char* a, const char* b);

// Bounded lstrcpy: copies at most size - 1 characters and a NUL (nothing when size is 0).
// Returns the number of characters copied.
std::size_t CopyText(char* dest, std::size_t size, const char* src);

template <std::size_t N>
std::size_t CopyText(char (&dest)[N], const char* src) {
  return CopyText(dest, N, src);
}

}  // namespace platform
