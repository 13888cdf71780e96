// plughost serve's failure budget for logins, kept by the server process across calls (each
// caller's process asks before a password check and reports the outcome): an address that has
// failed recently waits growing delays and, after many failures, is refused for a while; an
// account failed against often is throttled for the addresses that failed against it only,
// one check at a time for all of them; an address with no recent failures is checked at once,
// so an attack never keeps the real user out. Pure: the clock comes in as an argument.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace plughost {

struct LoginBudgetSettings {
  std::chrono::seconds window{900};             // failures older than this are forgotten
  int addressFree = 5;                          // failures of an address before it waits
  std::chrono::seconds addressLongestWait{30};  // the longest of its growing waits
  int addressBan = 20;                          // failures of an address before it is refused
  std::chrono::seconds banTime{900};            // refused this long after its last failure
  int accountThrottle = 5;                      // failures against an account before it throttles
  std::chrono::seconds accountSlot{20};         // one throttled check of an account per slot
  std::chrono::milliseconds summaryEvery{60'000};  // the least time between summary lines
};

class LoginBudget {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LoginBudget(LoginBudgetSettings s = {}) : s_(s) {}

  // Whether a password check of `account` (the name as typed, case ignored) from `address`
  // may run: after how long a wait (0: at once), or nothing when it is refused.
  std::optional<std::chrono::milliseconds> Ask(const std::string& address,
                                               const std::string& account, Clock::time_point now);
  // What the check gave. `known` names a configured account (shown in the summary); other
  // names are never shown, as a caller may have typed a password there.
  void Outcome(const std::string& address, const std::string& account, bool ok,
               const std::string& known, Clock::time_point now);

  // A line for the log when failures came since the last line and the last line is
  // summaryEvery old (or there was none): under an attack, one line a minute sums it up.
  std::optional<std::string> Summary(Clock::time_point now);

 private:
  struct Failure {
    Clock::time_point at;
    std::string address, account;
  };
  void Forget(Clock::time_point now);
  int FailuresOf(const std::string& address) const;
  bool Failed(const std::string& address, const std::string& account) const;
  int FailuresAgainst(const std::string& account) const;

  LoginBudgetSettings s_;
  std::deque<Failure> failures_;                       // oldest first, within the window
  std::map<std::string, Clock::time_point> nextSlot_;  // by account
  // Since the last summary line.
  struct Tally {
    int failed = 0, delayed = 0, refused = 0;
    std::set<std::string> addresses, known;
    std::set<std::string> accounts;
  } tally_;
  std::optional<Clock::time_point> lastSummary_;
};

}  // namespace plughost
