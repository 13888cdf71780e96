#include "tools/plughost/net_login.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tools/plughost/net_nodes.h"

namespace plughost {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Left(Clock::time_point end) {
  return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
}

}  // namespace

LoginChecks::Verdict LoginChecks::Check(const std::string& name, const host::LoginCheck& check,
                                        std::string_view password, const host::HostUser*& user) {
  user = nullptr;
  const std::string known = check.user ? check.user->section : std::string();
  if (check.needsPassword) {
    // The server's failure budget says when this check may run.
    const std::optional<std::chrono::milliseconds> wait = AskToCheck(name, known);
    if (!wait) {
      c_.log("login refused: too many failures from the caller's address");
      return Verdict::kRefused;
    }
    if (*wait > 0ms && Clock::now() + *wait > end_) {
      c_.log("the login's time is up (a check was delayed past it)");
      return Verdict::kTimeUp;
    }
    if (!Pause(*wait)) return Verdict::kStopped;
  }
  user = host::CheckPassword(check, password);
  if (check.needsPassword) Report(name, known, user != nullptr);
  if (!user) return Verdict::kRejected;
  c_.log("login: user " + user->section + " (number " + std::to_string(user->number) + ")");
  return Verdict::kAccepted;
}

// The server sums up the failures in its log, a line a minute under an attack.
int LoginChecks::Failed() {
  ++failures_;
  std::this_thread::sleep_for(host::FailureDelay(c_.config->server, failures_));
  return failures_;
}

// Asks the server whether a password check may run now: the wait first, or nothing when the
// server refuses it. Without an answer within 10 s the server is gone: refused.
std::optional<std::chrono::milliseconds> LoginChecks::AskToCheck(const std::string& name,
                                                                 const std::string& known) {
  if (c_.control < 0) return 0ms;
  NetMessage ask;
  ask.kind = NetMessage::Kind::kCheck;
  ask.name = name;
  ask.known = known;
  const auto bytes = EncodeMessage(ask);
  if (send(c_.control, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(4096);
  const auto end = Clock::now() + 10s;
  while (Left(end) > 0ms) {
    pollfd fd{c_.control, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(Left(end).count())) <= 0) break;
    const ssize_t n = recv(c_.control, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n <= 0) break;
    const auto m = DecodeMessage(std::span(buffer.data(), static_cast<std::size_t>(n)));
    if (!m || m->kind != NetMessage::Kind::kAnswer) continue;
    if (m->number == NetMessage::kRefused) return std::nullopt;
    return std::chrono::milliseconds(m->number);
  }
  return std::nullopt;
}

// Waits before a check the budget delayed; false when the server's stop comes first.
bool LoginChecks::Pause(std::chrono::milliseconds wait) {
  if (wait <= 0ms) return true;
  pollfd fd{c_.wake, POLLIN, 0};
  if (c_.wake >= 0 && poll(&fd, 1, static_cast<int>(wait.count())) > 0 && stopping()) return false;
  if (c_.wake < 0) std::this_thread::sleep_for(wait);
  return !stopping();
}

void LoginChecks::Report(const std::string& name, const std::string& known, bool ok) {
  if (c_.control < 0) return;
  NetMessage outcome;
  outcome.kind = NetMessage::Kind::kOutcome;
  outcome.number = ok ? 1 : 0;
  outcome.name = name;
  outcome.known = known;
  const auto bytes = EncodeMessage(outcome);
  (void)!send(c_.control, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

}  // namespace plughost
