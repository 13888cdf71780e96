/*
 * Checks what the debug output and the beep write to standard error, capturing the stream around
 * each call.
 */
#include "platform/debug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class DebugOutputTest : public ::testing::Test {
 protected:
  // Runs after a failed check too, so the setting does not reach later tests in the same process.
  void TearDown() override { unsetenv("LORVEXF_DEBUG"); }
};

TEST_F(DebugOutputTest, WritesToStandardErrorOnlyWhenEnabled) {
  struct Case {
    const char* setting;  // null: unset
    std::string expected;
  } cases[] = {{nullptr, ""}, {"", ""}, {"1", "opl removing user\r\n"}};
  for (const Case& c : cases) {
    if (c.setting)
      setenv("LORVEXF_DEBUG", c.setting, 1);
    else
      unsetenv("LORVEXF_DEBUG");
    // Each row has a capture of its own. An empty value must keep the output off, just like an
    // unset variable.
    testing::internal::CaptureStderr();
    platform::OutputDebugString("opl removing user\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected)
        << "setting " << (c.setting ? c.setting : "(unset)");
  }
}

TEST_F(DebugOutputTest, StandardBeepIsOneBelByte) {
  testing::internal::CaptureStderr();
  platform::MessageBeep(-1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(1, '\a'));
}

}  // namespace
