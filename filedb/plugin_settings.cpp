// The settings' number rules and the system's default access values.
#include "filedb/plugin_settings.h"

#include <array>

#include "filedb/records.h"

namespace filedb {
namespace {

// A decimal number as the settings write it: its sign and its digits' value, which stops
// growing past 32 bits (kBeyond32Bits stands for every larger value).
constexpr std::uint64_t kBeyond32Bits = std::uint64_t{1} << 32;
struct Decimal {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// Takes leading blanks, one optional sign, then digits up to the first other character: " -12x"
// gives negative and 12, and a text without digits gives 0.
Decimal ScanDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  Decimal d;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    d.magnitude = d.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Tested after each digit, so the value before a multiplication is below 2^32 and ten times it
    // fits 64 bits.
    if (d.magnitude >= kBeyond32Bits) {
      d.magnitude = kBeyond32Bits;
      break;
    }
  }
  return d;
}

}  // namespace

// Clamps to the signed 32-bit range instead of wrapping: "3000000000" gives 2147483647.
std::int32_t ParseSignedDecimal(std::string_view text) {
  const Decimal d = ScanDecimal(text);
  const auto value = static_cast<std::int64_t>(d.magnitude);  // at most 2^32
  if (d.negative) return -value < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

std::optional<bool> ParseSwitch(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const auto is = [text](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      // Setting bit 0x20 folds ASCII capitals, so the words compared with must be given in lower
      // case.
      if ((text[i] | 0x20) != word[i]) return false;
    }
    return true;
  };
  if (text.empty() || is("no") || is("off") || is("false")) return false;
  if (is("yes") || is("on") || is("true")) return true;
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // Clamping cannot turn a nonzero number into 0, so "99999999999" is true and "-0" is false.
  return ParseSignedDecimal(text) != 0;
}

// Ids above the signed range keep their 32 bits: "4294967294" becomes -2, which IsBannedLibrary
// casts back to unsigned to compare. A larger positive number is refused, while a negative one is
// clamped.
std::optional<std::int32_t> ReadLibraryId(std::string_view text) {
  const Decimal d = ScanDecimal(text);
  std::int32_t id = 0;
  if (d.negative)
    id = ParseSignedDecimal(text);
  else if (d.magnitude < kBeyond32Bits)
    id = static_cast<std::int32_t>(static_cast<std::uint32_t>(d.magnitude));
  else
    return std::nullopt;
  if (id == kNoBannedLibrary) return std::nullopt;
  return id;
}

// A value that fills the buffer may have been cut inside its last number, so that number is
// dropped: size 8 with "12;34;5" keeps "12;34;". Without a separator nothing remains.
std::string_view BannedLibsReadable(const char* value, std::size_t length, std::size_t size) {
  if (size == 0 || length < size - 1) return {value, length};
  std::size_t keep = length;
  while (keep > 0 && value[keep - 1] != ';' && value[keep - 1] != ' ') --keep;
  return {value, keep};
}

AccessValues ReadSystemDefaults(platform::ByteSource& system, std::span<const char* const> keys) {
  AccessValues values{};
  const Expression order[] = {Expression::kDownload, Expression::kList, Expression::kListNew,
                              Expression::kDownloadNew};
  for (std::size_t k = 0; k < AccessValues::kCount; ++k) {
    // The extra zero byte ends a field that fills its whole width; a short read leaves that access
    // value at its initial state.
    std::array<std::uint8_t, kSystemFieldSize + 1> text{};
    const auto bytes = std::span(text).first<kSystemFieldSize>();
    if (system.ReadAt(SystemFieldOffset(order[k]), bytes) == bytes.size())
      values.At(k) = EvaluateAccessExpression(reinterpret_cast<const char*>(text.data()), keys);
  }
  return values;
}

}  // namespace filedb
