// Code page 1252 character classes and case mapping, as the ANSI services of the original
// platform give them for every byte value.
#include "platform/ansi.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

enum : std::uint8_t { kAlpha = 1, kDigit = 2, kUpper = 4, kLower = 8 };

struct Tables {
  std::array<std::uint8_t, 256> classes{};
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
};

constexpr void Mark(Tables& t, int first, int last, std::uint8_t flags) {
  for (int c = first; c <= last; ++c) t.classes[c] |= flags;
}

// A pair of letters: upper and lower case of each other.
constexpr void Pair(Tables& t, int upper, int lower) {
  t.upper[lower] = static_cast<unsigned char>(upper);
  t.lower[upper] = static_cast<unsigned char>(lower);
}

constexpr Tables BuildTables() {
  Tables t;
  for (int c = 0; c < 256; ++c) {
    t.upper[c] = static_cast<unsigned char>(c);
    t.lower[c] = static_cast<unsigned char>(c);
  }
  Mark(t, 0x30, 0x39, kDigit);
  // Superscripts two, three and one count as digits.
  Mark(t, 0xB2, 0xB3, kDigit);
  Mark(t, 0xB9, 0xB9, kDigit);

  Mark(t, 0x41, 0x5A, kAlpha | kUpper);
  Mark(t, 0x61, 0x7A, kAlpha | kLower);
  for (int c = 0; c < 26; ++c) Pair(t, 0x41 + c, 0x61 + c);

  // S caron, OE, Z caron and Y diaeresis pair across the 0x80..0x9F block.
  for (int u : {0x8A, 0x8C, 0x8E, 0x9F}) Mark(t, u, u, kAlpha | kUpper);
  for (int l : {0x9A, 0x9C, 0x9E, 0xFF}) Mark(t, l, l, kAlpha | kLower);
  Pair(t, 0x8A, 0x9A);
  Pair(t, 0x8C, 0x9C);
  Pair(t, 0x8E, 0x9E);
  Pair(t, 0x9F, 0xFF);

  // Lower-case letters without an upper-case form in the code page: f hook, the ordinal
  // indicators, micro sign and sharp s.
  for (int l : {0x83, 0xAA, 0xB5, 0xBA, 0xDF}) Mark(t, l, l, kAlpha | kLower);
  // Modifier letter circumflex: a letter of neither case.
  Mark(t, 0x88, 0x88, kAlpha);

  // Latin-1 letters; multiplication (D7) and division (F7) signs are not letters.
  Mark(t, 0xC0, 0xD6, kAlpha | kUpper);
  Mark(t, 0xD8, 0xDE, kAlpha | kUpper);
  Mark(t, 0xE0, 0xF6, kAlpha | kLower);
  Mark(t, 0xF8, 0xFE, kAlpha | kLower);
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) Pair(t, c, c + 0x20);
  }
  return t;
}

constexpr Tables kTables = BuildTables();

}  // namespace

bool IsCharAlphaNumeric(unsigned char c) { return (kTables.classes[c] & (kAlpha | kDigit)) != 0; }

bool IsCharAlpha(unsigned char c) { return (kTables.classes[c] & kAlpha) != 0; }

bool IsCharUpper(unsigned char c) { return (kTables.classes[c] & kUpper) != 0; }

bool IsCharLower(unsigned char c) { return (kTables.classes[c] & kLower) != 0; }

unsigned char ToUpperAnsi(unsigned char c) { return kTables.upper[c]; }

unsigned char ToLowerAnsi(unsigned char c) { return kTables.lower[c]; }

int CompareTextNoCase(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  // Both sides folded to lower case, so '_' sorts before the letters as it does there.
  for (;; ++a, ++b) {
    const unsigned char x = ToLowerAnsi(static_cast<unsigned char>(*a));
    const unsigned char y = ToLowerAnsi(static_cast<unsigned char>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

std::size_t CopyText(char* dest, std::size_t size, const char* src) {
  if (dest == nullptr || size == 0) return 0;
  std::size_t n = 0;
  if (src != nullptr) {
    while (n + 1 < size && src[n] != '\0') {
      dest[n] = src[n];
      ++n;
    }
  }
  dest[n] = '\0';
  return n;
}

}  // namespace platform
