// Small text helpers of hgd's readers: blanks, trimming, ASCII lower case, whole numbers.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace hgd::text {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimEnd(s);
}

inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The whole of s as an unsigned decimal number of type T (no sign, nothing after it).
template <typename T>
std::optional<T> ParseNumber(std::string_view s) {
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace hgd::text
