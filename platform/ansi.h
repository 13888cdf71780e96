// Code page 1252 (Windows ANSI) character classes, case mapping and string helpers.
#pragma once

#include <cstddef>

namespace platform {

// IsCharAlphaNumeric of the ANSI code page, for every byte value.
bool IsCharAlphaNumeric(unsigned char c);
bool IsCharAlpha(unsigned char c);
bool IsCharUpper(unsigned char c);
bool IsCharLower(unsigned char c);
// Case mapping of the code page; bytes without a counterpart map to themselves.
unsigned char ToUpperAnsi(unsigned char c);
unsigned char ToLowerAnsi(unsigned char c);

// lstrcmpi: compares two texts without regard to case by the code page 1252 case mapping
// (letter by letter, both sides folded to lower case, then compared as unsigned bytes; no
// locale word sort, so "ss" and sharp s differ). -1, 0 or 1. A null text counts as empty.
int CompareTextNoCase(const char* a, const char* b);

// Bounded lstrcpy: copies at most size - 1 characters and a NUL (nothing when size is 0).
// Returns the number of characters copied. A null src copies an empty text.
std::size_t CopyText(char* dest, std::size_t size, const char* src);

template <std::size_t N>
std::size_t CopyText(char (&dest)[N], const char* src) {
  return CopyText(dest, N, src);
}

}  // namespace platform
