/*
 * Decides how long a login's password check must wait, or refuses it, from a list of recent
 * failures. Ask is called before a check and Outcome after it; both first drop the failures that
 * have left the window, and the counts behind each decision are taken afresh from that list. A
 * separate tally gathers numbers for the log until Summary turns them into a line and clears it,
 * so logging has no effect on the decisions.
 */
#include "tools/plughost/net_budget.h"

#include <algorithm>

namespace plughost {
namespace {

using std::chrono::milliseconds;

// Folds only the ASCII letters, so "SysOp" and "SYSOP" share one count; other bytes stay as they
// are. Ask and Outcome must fold alike, or failures would not be found again.
std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Stops at the first failure still inside the window, which is right only while the list is oldest
// first; so the times passed in must not go backwards.
void LoginBudget::Forget(Clock::time_point now) {
  while (!failures_.empty() && now - failures_.front().at > s_.window) failures_.pop_front();
}

int LoginBudget::FailuresOf(const std::string& address) const {
  return static_cast<int>(std::count_if(failures_.begin(), failures_.end(),
                                        [&](const Failure& f) { return f.address == address; }));
}

bool LoginBudget::Failed(const std::string& address, const std::string& account) const {
  return std::any_of(failures_.begin(), failures_.end(), [&](const Failure& f) {
    return f.address == address && f.account == account;
  });
}

int LoginBudget::FailuresAgainst(const std::string& account) const {
  return static_cast<int>(std::count_if(failures_.begin(), failures_.end(),
                                        [&](const Failure& f) { return f.account == account; }));
}

std::optional<milliseconds> LoginBudget::Ask(const std::string& address, const std::string& name,
                                             Clock::time_point now) {
  Forget(now);
  const std::string account = Folded(name);
  const int byAddress = FailuresOf(address);
  if (byAddress >= s_.addressBan) {
    // Searches from the newest end, as the refusal runs from the address's last failure. A refused
    // try adds no failure, so asking again does not prolong it.
    const auto last = std::find_if(failures_.rbegin(), failures_.rend(),
                                   [&](const Failure& f) { return f.address == address; });
    if (last != failures_.rend() && now - last->at < s_.banTime) {
      ++tally_.refused;
      return std::nullopt;
    }
  }
  Clock::duration wait{0};
  // An address that keeps failing waits longer each time: 1 s, 2 s, 4 s, ... up to the longest.
  if (byAddress >= s_.addressFree) {
    // With the default settings, 5 failures give 1 s, 8 give 8 s, and 10 give 32 s, cut to 30 s.
    // The limit on doublings keeps the shift in range however many failures there are.
    const int doublings = std::min(byAddress - s_.addressFree, 20);
    wait = std::min<Clock::duration>(std::chrono::seconds(1) * (1 << std::min(doublings, 10)),
                                     s_.addressLongestWait);
  }
  // An account under attack takes the checks of the addresses that failed against it one at a
  // time; any other address is not held up by them.
  if (FailuresAgainst(account) >= s_.accountThrottle && Failed(address, account)) {
    // The account's next free time. Each check takes it and moves it on by accountSlot: three
    // asked for at the same moment with no wait of their own get 0, 20 and 40 s by default.
    Clock::time_point& slot = nextSlot_[account];
    const Clock::time_point at = std::max(now + wait, slot);
    slot = at + s_.accountSlot;
    wait = at - now;
  }
  if (wait > Clock::duration::zero()) ++tally_.delayed;
  // Rounded up, so that a check does not start a fraction before its time.
  return std::chrono::ceil<milliseconds>(wait);
}

void LoginBudget::Outcome(const std::string& address, const std::string& name, bool ok,
                          const std::string& known, Clock::time_point now) {
  Forget(now);
  const std::string account = Folded(name);
  // Success drops the address's failures against every account, which also lowers those accounts'
  // counts. The tally keeps them for the next summary.
  if (ok) {
    // A caller who knows the password is no attacker: its address starts afresh.
    std::erase_if(failures_, [&](const Failure& f) { return f.address == address; });
    return;
  }
  // Added at the end, which keeps the oldest-first order that Forget relies on.
  failures_.push_back({now, address, account});
  ++tally_.failed;
  tally_.addresses.insert(address);
  tally_.accounts.insert(account);
  if (!known.empty()) tally_.known.insert(known);
}

std::optional<std::string> LoginBudget::Summary(Clock::time_point now) {
  if (tally_.failed == 0 && tally_.refused == 0) return std::nullopt;
  // The tally is kept when the line is held back, so the next line covers these failures too.
  if (lastSummary_ && now - *lastSummary_ < s_.summaryEvery) return std::nullopt;
  lastSummary_ = now;
  std::string addresses;
  for (const std::string& a : tally_.addresses) addresses += (addresses.empty() ? "" : ", ") + a;
  std::string known;
  for (const std::string& k : tally_.known) known += (known.empty() ? "" : ", ") + k;
  // Reads like "logins: 7 failed from 1 address (...) against 2 accounts (known: sysop), 3 checks
  // delayed, 0 refused". When there were only refusals, both lists are empty and their brackets
  // are left out.
  std::string line = "logins: " + std::to_string(tally_.failed) + " failed from " +
                     std::to_string(tally_.addresses.size()) +
                     (tally_.addresses.size() == 1 ? " address" : " addresses") +
                     (addresses.empty() ? "" : " (" + addresses + ")") + " against " +
                     std::to_string(tally_.accounts.size()) +
                     (tally_.accounts.size() == 1 ? " account" : " accounts") +
                     (known.empty() ? "" : " (known: " + known + ")") + ", " +
                     std::to_string(tally_.delayed) + " checks delayed, " +
                     std::to_string(tally_.refused) + " refused";
  tally_ = {};
  return line;
}

}  // namespace plughost
