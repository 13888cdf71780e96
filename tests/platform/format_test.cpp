/*
 * Pins down a bounded, printf-like formatter with tables of format strings, arguments and expected
 * bytes. The main table goes through FormatArgs with hand-built arguments, so that missing
 * arguments and arguments of the wrong kind can be tried; other tests call Format, where the kinds
 * follow from the C++ types at the call. Both return the number of characters before the closing
 * NUL. Buffers are filled with a marker beforehand, so that a missing NUL or a write beyond it
 * shows up.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::FormatArg;

// These three build arguments of a stated kind, so a row can pair a conversion with a kind it does
// not expect. The integer helpers take 64 bits, so 4000000000 reaches the formatter whole and the
// narrowing is the formatter's own.
FormatArg S(const char* text) { return {FormatArg::Kind::kText, 0, text}; }
FormatArg I(std::int64_t v) { return {FormatArg::Kind::kSigned, v, nullptr}; }
FormatArg U(std::int64_t v) { return {FormatArg::Kind::kUnsigned, v, nullptr}; }

struct Case {
  const char* format;
  std::vector<FormatArg> args;
  std::string expected;
};

// The brackets make padding visible. The conversion, not the argument's kind, decides how an
// integer is read: without l it is reduced to 16 bits, so 70000 - 65536 gives 4464 and 40000 -
// 65536 gives -25536. With l it is reduced to 32 bits, so 4000000000 under %ld gives -294967296.
// %c keeps the low byte: 0x141 gives 0x41, 'A'. Not all rows follow the C library: %.0d of zero
// prints 0 here, where C prints nothing.
const Case kCases[] = {
    {"[%s]", {S("hello")}, "[hello]"},
    {"[%s]", {S(nullptr)}, "[(null)]"},
    {"[%c]", {I('x')}, "[x]"},
    {"[%c]", {I(0x141)}, "[A]"},
    {"[%d]", {I(-42)}, "[-42]"},
    {"[%i]", {I(42)}, "[42]"},
    {"[%u]", {I(-1)}, "[65535]"},  // 16-bit without l
    {"[%u]", {U(70000)}, "[4464]"},
    {"[%d]", {I(40000)}, "[-25536]"},
    {"[%d]", {U(65535)}, "[-1]"},
    {"[%x]", {I(-1)}, "[ffff]"},
    {"[%lu]", {U(4000000000)}, "[4000000000]"},
    {"[%lu]", {I(-1)}, "[4294967295]"},
    {"[%ld]", {I(-2147483647 - 1)}, "[-2147483648]"},
    {"[%ld]", {U(4000000000)}, "[-294967296]"},
    {"[%ld]", {I(-1)}, "[-1]"},
    {"[%hd]", {I(70000)}, "[4464]"},
    {"[%x]", {U(0xBEEF)}, "[beef]"},
    {"[%X]", {U(0xBEEF)}, "[BEEF]"},
    {"[%lx]", {U(0xDEADBEEF)}, "[deadbeef]"},
    {"[%lX]", {U(0xDEADBEEF)}, "[DEADBEEF]"},
    {"[%08lX]", {U(0x1234)}, "[00001234]"},
    {"[%04x]", {U(0xA)}, "[000a]"},
    {"[%04X]", {U(0xA)}, "[000A]"},
    {"[%02i]", {I(7)}, "[07]"},
    {"[%02i]", {I(123)}, "[123]"},
    {"[%02i]", {I(-7)}, "[-7]"},
    {"[%5d]", {I(42)}, "[   42]"},
    {"[%-5d]", {I(42)}, "[42   ]"},
    {"[%05d]", {I(-42)}, "[-0042]"},
    {"[%-05d]", {I(42)}, "[42   ]"},
    {"[%010ld]", {I(-1)}, "[-000000001]"},
    {"[%#x]", {U(0xBEEF)}, "[0xbeef]"},
    {"[%#X]", {U(0xBEEF)}, "[0XBEEF]"},
    {"[%.3d]", {I(7)}, "[007]"},
    {"[%.0d]", {I(0)}, "[0]"},
    {"[%u]", {U(0)}, "[0]"},
    {"[%-12s]", {S("abc")}, "[abc         ]"},
    {"[%12s]", {S("abc")}, "[         abc]"},
    {"[%-7s]", {S("abcdefghij")}, "[abcdefghij]"},
    {"[%-7s]", {S("ab")}, "[ab     ]"},
    {"[%010s]", {S("abc")}, "[       abc]"},
    {"[%.5s]", {S("abcdefghij")}, "[abcde]"},
    {"[%-8.3s]", {S("abcdefghij")}, "[abc     ]"},
    {"[%hs]", {S("narrow")}, "[narrow]"},
    {"[%-5c]", {I('x')}, "[x    ]"},
    {"[%5c]", {I('x')}, "[    x]"},
    {"[%%]", {}, "[%]"},
    {"[%5%]", {}, "[    %]"},
    {"[%-3%]", {}, "[%  ]"},
    {"[abc%", {}, "[abc"},
    {"[abc%-5", {}, "[abc"},
    {"%d %s %c", {I(1), S("two"), I('3')}, "1 two 3"},
    {"[%s]", {S("\xC9t\xE9")}, "[\xC9t\xE9]"},
    // Unsupported conversions print their letter and take no argument.
    {"[%f|%d]", {I(7), I(8)}, "[f|7]"},
    {"[%5.2f|%s]", {S("str")}, "[    f|str]"},
    {"[%+d]", {I(42)}, "[+d]"},
    {"[% d]", {I(42)}, "[ d]"},
    {"[%*d]", {I(6), I(42)}, "[*d]"},
    {"[%lld]", {I(1)}, "[ld]"},
    {"[%o]", {I(8)}, "[o]"},
    {"[%n]", {}, "[n]"},
    {"[%q]", {I(1)}, "[q]"},
    // Missing arguments and arguments of the other kind.
    {"[%d|%s]", {}, "[0|(null)]"},
    {"[%d]", {S("text")}, "[0]"},
    {"[%s]", {I(5)}, "[(null)]"},
    {"[%s|%d]", {S("a")}, "[a|0]"},
    {"", {}, ""},
};

TEST(FormatTest, Conversions) {
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    char buffer[64];
    // In a zeroed buffer a missing terminator would go unnoticed by the check of buffer[n].
    std::memset(buffer, 0xCC, sizeof buffer);
    const std::size_t n = platform::FormatArgs(buffer, sizeof buffer, c.format, c.args);
    EXPECT_EQ(std::string(buffer, n), c.expected) << "row " << i << " " << c.format;
    EXPECT_EQ(buffer[n], '\0') << "row " << i;
  }
}

TEST(FormatTest, NulCharacterIsWrittenAndCounted) {
  char buffer[8];
  std::memset(buffer, 0xCC, sizeof buffer);
  // The argument 0 is output like other characters, so the count is 3 although strlen would stop
  // at 1. The comparison below takes four bytes to include the closing NUL.
  EXPECT_EQ(platform::Format(buffer, "[%c]", 0), 3u);
  EXPECT_EQ(std::string(buffer, 4), std::string("[\0]\0", 4));
}

TEST(FormatTest, CutsToTheBufferAndLeavesTheRestUntouched) {
  // "id 42 of abc" is 12 characters.
  struct Cut {
    // The size told to Format, NUL included; the real buffer is larger, so that a write past this
    // size can be seen.
    std::size_t size;
    const char* expected;  // null: nothing written
  } cuts[] = {
      {64, "id 42 of abc"},  // comfortable
      {13, "id 42 of abc"},  // exact fit
      {12, "id 42 of ab"},   // one byte short
      {4, "id "},           {3, "id"}, {1, ""}, {0, nullptr},
  };
  for (const Cut& cut : cuts) {
    char buffer[80];
    std::memset(buffer, 0xCC, sizeof buffer);
    const std::size_t n = platform::Format(buffer, cut.size, "id %d of %s", 42, "abc");
    // Number of bytes Format was entitled to write: the text and its NUL, or none for size 0. The
    // loop below demands the marker in the rest.
    std::size_t used = 0;
    if (cut.expected != nullptr) {
      EXPECT_STREQ(buffer, cut.expected) << "size " << cut.size;
      EXPECT_EQ(n, std::strlen(cut.expected)) << "size " << cut.size;
      used = n + 1;
    } else {
      EXPECT_EQ(n, 0u);
    }
    for (std::size_t j = used; j < sizeof buffer; ++j)
      ASSERT_EQ(static_cast<unsigned char>(buffer[j]), 0xCC) << "size " << cut.size << " at " << j;
  }
}

// The cut may fall inside the output of one conversion, and what stays is the start of the full
// text: "-0042" at size 3 leaves "-0", and "0xbeef" at size 2 leaves "0".
TEST(FormatTest, CutsPaddingAndNumbersMidway) {
  struct Cut {
    const char* format;
    FormatArg arg;
    std::size_t size;
    const char* expected;
  } cuts[] = {
      {"%-8s|", S("ab"), 5, "ab  "},
      {"%8s|", S("ab"), 5, "    "},
      {"%05d", I(-42), 3, "-0"},
      {"%#x", U(0xBEEF), 2, "0"},
      {"%ld", I(-2147483647 - 1), 4, "-21"},
  };
  for (const Cut& cut : cuts) {
    char buffer[32];
    std::memset(buffer, 0xCC, sizeof buffer);
    platform::FormatArgs(buffer, cut.size, cut.format, {&cut.arg, 1});
    EXPECT_STREQ(buffer, cut.expected) << cut.format << " size " << cut.size;
    EXPECT_EQ(static_cast<unsigned char>(buffer[cut.size]), 0xCC) << cut.format;
  }
}

// The limit holds although the buffer has 3000 bytes. 1000 letters and the five digits of 12345
// give 1005, while 1024 letters lose the last one. The longest width does not even fit in 64 bits
// and must still end at 1023 characters.
TEST(FormatTest, OutputLimitIs1023CharactersAndTheNul) {
  struct Case {
    std::size_t textLength;
    const char* format;
    std::size_t expected;
  } cases[] = {
      {1000, "%s", 1000},
      {1023, "%s", 1023},
      {1024, "%s", 1023},
      {2000, "%s", 1023},
      {1000, "%s%d", 1005},
      {3, "%-1100s", 1023},
      {3, "%99999999999999999999s", 1023},
  };
  for (const Case& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.textLength; ++i) text.push_back(static_cast<char>('A' + i % 26));
    std::vector<char> buffer(3000, '#');
    const std::size_t n =
        platform::Format(buffer.data(), buffer.size(), c.format, text.c_str(), 12345);
    EXPECT_EQ(n, c.expected) << c.textLength << " " << c.format;
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(buffer[n + 1], '#');
    // Compares the text only where it is whole and comes first. Texts over the limit are left out,
    // and so is the row with the huge width, whose right-aligned output starts with padding.
    if (c.expected >= c.textLength && c.format[1] != '9') {
      EXPECT_EQ(std::string(buffer.data(), c.textLength), text);
    }
  }
  // A literal format longer than the limit is cut the same way.
  const std::string literal(2000, 'z');
  std::vector<char> buffer(3000, '#');
  EXPECT_EQ(platform::Format(buffer.data(), buffer.size(), literal.c_str()), 1023u);
  EXPECT_EQ(buffer[1023], '\0');
  EXPECT_EQ(buffer[1024], '#');
}

TEST(FormatTest, ArgumentTypesAtTheCallSite) {
  char buffer[64];
  const std::uint16_t u16 = 65535;
  const std::int16_t s16 = -1;
  const std::uint32_t u32 = 4000000000u;
  const std::int32_t s32 = -2147483647 - 1;
  const unsigned char byte = 0xE9;
  // The same -1 in s16 prints as 65535 under %u and as -1 under %d, and the byte 0xE9 must come
  // through %c without sign trouble.
  platform::Format(buffer, "%u %d %u %lu %ld %c %s", u16, s16, s16, u32, s32, byte,
                   std::string("str").c_str());
  EXPECT_STREQ(buffer, "65535 -1 65535 4000000000 -2147483648 \xE9 str");
  const char array[] = "arr";
  platform::Format(buffer, "%s|%s", array, nullptr);
  EXPECT_STREQ(buffer, "arr|(null)");
}

}  // namespace
