/*
 * Checks the dialog model's text helpers on short strings: tab stops, line breaks and wrapping.
 */
#include "host/dialog/dialog_model.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogModel, TextHelpers) {
  // With stops every 4 columns, c lands on column 4 and d on 12.
  EXPECT_EQ(host::ExpandTabs("ab\tc\t\td", 4), "ab  c       d");
  EXPECT_EQ(host::SplitLines("a\rb\r\nc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(host::WrapLine("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(host::WrapLine("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
}

}  // namespace
