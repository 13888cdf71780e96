// The string locator against the plain definition, on records with NULs at every distance
// from a 16-byte boundary and records whose last string runs to the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "filedb/records.h"

namespace {

// The definition: strings one after another from `first`, each up to its NUL.
std::optional<filedb::RecordStrings> Reference(const std::vector<std::uint8_t>& record,
                                               std::size_t first, std::size_t count) {
  if (count > filedb::kMaxStrings || first > record.size()) return std::nullopt;
  filedb::RecordStrings strings;
  strings.count = count;
  std::size_t at = first;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t end = at;
    while (end < record.size() && record[end] != 0) ++end;
    if (end >= record.size()) return std::nullopt;
    strings.offset[i] = static_cast<std::uint32_t>(at);
    strings.length[i] = static_cast<std::uint32_t>(end - at);
    at = end + 1;
  }
  return strings;
}

TEST(LocateStringsTest, AgreesWithTheDefinition) {
  std::uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  for (int round = 0; round < 20000; ++round) {
    // Exactly the record's bytes in their own allocation: the sanitizer build sees any read
    // past them.
    std::vector<std::uint8_t> record(next() % 90);
    const std::uint32_t nulShare = 1 + next() % 20;
    for (auto& b : record)
      b = next() % nulShare == 0 ? 0 : static_cast<std::uint8_t>('a' + next() % 26);
    const std::size_t first = next() % 12;
    const std::size_t count = next() % 9;  // 8 is more than any layout has
    const auto expected = Reference(record, first, count);
    const auto found = filedb::LocateStrings(record, first, count);
    ASSERT_EQ(found.has_value(), expected.has_value()) << "round " << round;
    if (!found) continue;
    EXPECT_EQ(found->count, expected->count);
    EXPECT_EQ(found->offset, expected->offset) << "round " << round;
    EXPECT_EQ(found->length, expected->length) << "round " << round;
  }
}

}  // namespace
