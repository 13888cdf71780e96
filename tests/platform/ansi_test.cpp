/*
 * Checks the code page 1252 character functions against measured tables, and the text comparison
 * and bounded copy against rows written here. The two table tests read a data file through
 * ReadTable and turn its numeric fields into integers with Number. Row i must describe byte i, so
 * the loop index serves both as the row and as the byte under test.
 */
#include "platform/ansi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string DataPath(const char* name) {
  return std::string(LORVEXF_SOURCE_DIR) + "/tests/platform/data/" + name;
}

// Lines "0xNN v1 v2 ..." of a measured table, '#' lines skipped; fields kept as text.
std::vector<std::vector<std::string>> ReadTable(const char* name) {
  // A file that cannot be opened gives no rows, so the callers' check for 256 rows also reports a
  // missing table.
  std::ifstream in(DataPath(name));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

// Base 0 takes the base from the prefix: "0x41" gives 65, and so does "65", but a leading zero
// means octal, so "010" gives 8.
int Number(const std::string& text) { return std::stoi(text, nullptr, 0); }

TEST(AnsiTest, ClassesMatchTheMeasuredTableForEveryByte) {
  const auto rows = ReadTable("ischaralnum_cp1252.txt");
  ASSERT_EQ(rows.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(rows[i].size(), 3u) << "row " << i;
    // Stops at a row out of order, since every later check takes i as the byte that the row
    // describes.
    ASSERT_EQ(Number(rows[i][0]), i);
    const auto c = static_cast<unsigned char>(i);
    EXPECT_EQ(platform::IsCharAlphaNumeric(c), rows[i][1] == "1") << "byte " << i;
    EXPECT_EQ(platform::IsCharAlpha(c), rows[i][2] == "1") << "byte " << i;
  }
}

TEST(AnsiTest, CaseMatchesTheMeasuredTableForEveryByte) {
  // byte IsCharUpper IsCharLower CharUpper CharLower CharUpperBuff CharLowerBuff
  const auto rows = ReadTable("charcase_cp1252.txt");
  ASSERT_EQ(rows.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(rows[i].size(), 7u) << "row " << i;
    ASSERT_EQ(Number(rows[i][0]), i);
    const auto c = static_cast<unsigned char>(i);
    EXPECT_EQ(platform::IsCharUpper(c), rows[i][1] == "1") << "byte " << i;
    EXPECT_EQ(platform::IsCharLower(c), rows[i][2] == "1") << "byte " << i;
    EXPECT_EQ(platform::ToUpperAnsi(c), Number(rows[i][3])) << "byte " << i;
    EXPECT_EQ(platform::ToLowerAnsi(c), Number(rows[i][4])) << "byte " << i;
  }
}

TEST(AnsiTest, CompareTextNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0},       {"FILE1.ZIP", "file1.zip", 0},
      {"\xC9", "\xE9", 0},  // E acute, both cases
      {"\x8A", "\x9A", 0},  // S caron
      {"\x9F", "\xFF", 0},  // Y diaeresis
      {"ab", "abc", -1},       {"abc", "ab", 1},
      {"", "a", -1},           {"", "", 0},
      {"a", "B", -1},          {"B", "a", 1},
      {"_", "a", -1},          {"_", "Z", -1},
      {"_", "[", 1},           {"9", "A", -1},
      {"FILE10", "FILE9", -1}, {"\xC9", "E", 1},
      {"ss", "\xDF", -1},                         // no word sort: sharp s is not "ss"
      {"ae", "\xE6", -1},      {"\xE0", "a", 1},  // high bytes after ASCII
      {"\xD7", "\xF7", -1},                       // not letters: compared as they are
      {nullptr, "", 0},        {"a", nullptr, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(platform::CompareTextNoCase(c.a, c.b), c.expected) << "row " << i;
    // The swapped call must give the exact negative, so results are exactly -1, 0 or 1. The rows
    // with "_" fix the direction of the folding: "_" (0x5F) sorts before "Z" because that is
    // compared as "z" (0x7A), not as 0x5A, yet after "[" (0x5B).
    EXPECT_EQ(platform::CompareTextNoCase(c.b, c.a), -c.expected) << "row " << i << " swapped";
  }
}

TEST(AnsiTest, CopyTextIsBounded) {
  struct Case {
    const char* src;
    std::size_t size;
    const char* expected;  // null: buffer untouched
    std::size_t copied;
  } cases[] = {
      {"hello", 16, "hello", 5},  // comfortable
      {"hello", 6, "hello", 5},   // exact fit
      {"hello", 5, "hell", 4},    // one byte short
      {"hello", 1, "", 0},       {"hello", 0, nullptr, 0}, {"", 4, "", 0}, {nullptr, 4, "", 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    char buffer[20];
    // A known fill shows any byte written beyond the terminator or into a buffer of size 0.
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(platform::CopyText(buffer, c.size, c.src), c.copied) << "row " << i;
    std::size_t used = 0;
    if (c.expected != nullptr) {
      EXPECT_STREQ(buffer, c.expected) << "row " << i;
      used = std::strlen(c.expected) + 1;
    }
    // With "hello" and size 5 the copy is "hell" and its NUL, so bytes 5 to 19 must still hold the
    // fill. Where no text is expected, used stays 0 and the whole buffer is checked.
    for (std::size_t j = used; j < sizeof buffer; ++j)
      ASSERT_EQ(static_cast<unsigned char>(buffer[j]), 0xCC) << "row " << i << " byte " << j;
  }
  // The size comes from the array type: four bytes leave room for three characters and the NUL.
  char fixed[4];
  EXPECT_EQ(platform::CopyText(fixed, "abcdef"), 3u);
  EXPECT_STREQ(fixed, "abc");
}

}  // namespace
