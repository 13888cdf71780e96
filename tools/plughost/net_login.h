// A caller's login tries, as the telnet login screen and the SSH authentication both make
// them: the server's failure budget asked before each password check (its wait kept, its
// refusal obeyed), one hash check whatever the name, the outcome told to the server, the
// growing wait after a failure, and one time limit over the whole login.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/net/login.h"
#include "tools/plughost/net_caller.h"

namespace plughost {

// The longest name or password a caller types; more is not taken.
inline constexpr std::size_t kMaxLoginText = 40;

class LoginChecks {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LoginChecks(const CallerContext& c) : c_(c) {}

  // Starts the login's time: the whole login must be done by end().
  void Start() { end_ = Clock::now() + c_.config->server.loginTime; }
  Clock::time_point end() const { return end_; }
  bool stopping() const { return c_.stop && *c_.stop; }

  enum class Verdict {
    kAccepted,  // `user` is set (and the login logged)
    kRejected,
    kRefused,  // the budget refuses the caller's address
    kTimeUp,   // the budget's wait would pass the login's end
    kStopped,  // the server is stopping
  };
  // A try of `name` (as given) with `password`, which check (CheckName's) may not need.
  Verdict Check(const std::string& name, const host::LoginCheck& check, std::string_view password,
                const host::HostUser*& user);
  // After a rejected try: counts it and waits the growing delay; the failures so far.
  int Failed();

 private:
  std::optional<std::chrono::milliseconds> AskToCheck(const std::string& name,
                                                      const std::string& known);
  bool Pause(std::chrono::milliseconds wait);
  void Report(const std::string& name, const std::string& known, bool ok);

  const CallerContext& c_;
  Clock::time_point end_{};
  int failures_ = 0;
};

}  // namespace plughost
