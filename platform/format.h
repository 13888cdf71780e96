// Bounded wsprintf-style formatting, type-safe at the call site.
//
// Conversions: %s %c %d %i %u %x %X, with the l size prefix (%ld %lu %lx), a width, zero
// padding (%04x, %02i), the '-' and '#' flags, a precision (%.5s, %.3d) and %%. Without l
// (or with h) an integer conversion takes its value as a 16-bit quantity, with l as a
// 32-bit one, as the original service does: %u of 70000 prints 4464, %d of 40000 prints
// -25536, %lu of 4000000000 prints 4000000000. %c prints the low byte (a NUL included).
// Any other conversion (%f, %p, %+d, %*d, ...) takes no argument and prints its letter,
// padded to the width; a '%' at the very end is dropped.
// A conversion with no argument left, or an argument of the other kind, prints as 0, or
// "(null)" for %s. Never writes more than size bytes, always NUL-terminates when size > 0,
// and writes at most 1023 characters and the NUL, the original service's limit.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace platform {

struct FormatArg {
  enum class Kind { kSigned, kUnsigned, kText };
  Kind kind;
  std::int64_t value;  // integers, sign-extended or zero-extended
  const char* text;    // kText; null prints as "(null)"
};

inline constexpr std::size_t kFormatLimit = 1023;

// Returns the number of characters written, without the NUL (after any cut).
std::size_t FormatArgs(char* buffer, std::size_t size, const char* format,
                       std::span<const FormatArg> args);

namespace detail {
template <class T>
FormatArg MakeFormatArg(const T& value) {
  if constexpr (std::is_convertible_v<const T&, const char*>) {
    return {FormatArg::Kind::kText, 0, static_cast<const char*>(value)};
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>,
                  "format argument must be an integer or a text");
    if constexpr (std::is_signed_v<T>)
      return {FormatArg::Kind::kSigned, static_cast<std::int64_t>(value), nullptr};
    else
      return {FormatArg::Kind::kUnsigned, static_cast<std::int64_t>(value), nullptr};
  }
}
}  // namespace detail

template <class... Args>
std::size_t Format(char* buffer, std::size_t size, const char* format, const Args&... args) {
  const FormatArg list[sizeof...(Args) + 1] = {detail::MakeFormatArg(args)...,
                                               {FormatArg::Kind::kSigned, 0, nullptr}};
  return FormatArgs(buffer, size, format, std::span<const FormatArg>(list, sizeof...(Args)));
}

template <std::size_t N, class... Args>
std::size_t Format(char (&buffer)[N], const char* format, const Args&... args) {
  return Format(buffer, N, format, args...);
}

}  // namespace platform
