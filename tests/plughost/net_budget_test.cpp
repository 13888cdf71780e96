#include "tools/plughost/net_budget.h"

#include <gtest/gtest.h>

namespace plughost {
namespace {

using namespace std::chrono_literals;
using Clock = LoginBudget::Clock;

std::optional<std::chrono::milliseconds> Ms(std::int64_t ms) {
  return std::chrono::milliseconds(ms);
}

TEST(LoginBudget, AnAddressThatKeepsFailingWaitsLongerThenIsRefusedForAWhile) {
  LoginBudget b;
  Clock::time_point t{};
  const auto fail = [&](const char* address, const char* account) {
    b.Outcome(address, account, false, "", t);
    t += 100ms;
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.Ask("10.0.0.1", "u" + std::to_string(i), t), Ms(0)) << i;  // the first ones free
    fail("10.0.0.1", ("u" + std::to_string(i)).c_str());
  }
  // Each further failure doubles the wait, up to 30 s (names that differ each time, so no
  // account's throttle comes in).
  int n = 0;
  for (std::int64_t wait : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
    const std::string name = "v" + std::to_string(n++);
    EXPECT_EQ(b.Ask("10.0.0.1", name, t), Ms(wait));
    fail("10.0.0.1", name.c_str());
  }
  // Refused at the 20th failure.
  for (; n < 15; ++n) {
    ASSERT_TRUE(b.Ask("10.0.0.1", "w" + std::to_string(n), t)) << n;
    fail("10.0.0.1", ("w" + std::to_string(n)).c_str());
  }
  EXPECT_EQ(b.Ask("10.0.0.1", "ann", t), std::nullopt);
  EXPECT_EQ(b.Ask("10.0.0.2", "ann", t), Ms(0));  // another address is not held up
  t += 901s;                                      // the failures are forgotten, the refusal is over
  EXPECT_EQ(b.Ask("10.0.0.1", "ann", t), Ms(0));
}

TEST(LoginBudget, AnAccountUnderAttackTakesTheAttackersChecksOneAtATime) {
  LoginBudget b;
  Clock::time_point t{};
  for (int i = 0; i < 6; ++i) b.Outcome(i % 2 ? "10.0.0.1" : "10.0.0.2", "Ann", false, "ann", t);
  // The addresses that failed against it share one check every 20 s; the case of the name
  // does not matter.
  EXPECT_EQ(b.Ask("10.0.0.1", "ann", t), Ms(0));
  EXPECT_EQ(b.Ask("10.0.0.2", "ANN", t), Ms(20000));
  EXPECT_EQ(b.Ask("10.0.0.1", "ann", t + 1s), Ms(39000));
  // The real user, from an address with no failures, is checked at once.
  EXPECT_EQ(b.Ask("192.168.1.5", "ann", t), Ms(0));
  // Another account is not throttled for them.
  EXPECT_EQ(b.Ask("10.0.0.1", "sysop", t), Ms(0));
  // A success clears its address.
  b.Outcome("10.0.0.1", "ann", true, "ann", t);
  EXPECT_EQ(b.Ask("10.0.0.1", "ann", t), Ms(0));
}

TEST(LoginBudget, TheLogSumsUpAMinuteInOneLineAndNamesOnlyKnownAccounts) {
  LoginBudget b;
  Clock::time_point t{};
  EXPECT_EQ(b.Summary(t), std::nullopt);  // nothing happened
  b.Outcome("10.0.0.1", "ann", false, "ann", t);
  ASSERT_TRUE(b.Summary(t));  // the first failure after a quiet time is told at once
  b.Outcome("10.0.0.1", "my secret password", false, "", t + 1s);
  b.Outcome("10.0.0.2", "ANN", false, "ann", t + 2s);
  EXPECT_EQ(b.Summary(t + 30s), std::nullopt);  // within the minute: kept for the next line
  const std::optional<std::string> line = b.Summary(t + 61s);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line,
            "logins: 2 failed from 2 addresses (10.0.0.1, 10.0.0.2) against 2 accounts (known: "
            "ann), 0 checks delayed, 0 refused");
  EXPECT_EQ(line->find("secret"), std::string::npos);
}

TEST(LoginBudget, TheSummarysIntervalIsASetting) {
  LoginBudgetSettings settings;
  settings.summaryEvery = 5s;
  LoginBudget b(settings);
  Clock::time_point t{};
  b.Outcome("10.0.0.1", "ann", false, "ann", t);
  ASSERT_TRUE(b.Summary(t));
  b.Outcome("10.0.0.1", "ann", false, "ann", t + 1s);
  EXPECT_EQ(b.Summary(t + 4s), std::nullopt);
  EXPECT_TRUE(b.Summary(t + 5s));
}

}  // namespace
}  // namespace plughost
