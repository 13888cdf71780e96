// Logins of plughost serve's callers: passwords checked against crypt(3) hashes (yescrypt
// through libxcrypt), the rules of the login screen, a guest's own work folder per node, and
// the configuration edit that `plughost passwd` makes. No password or hash is ever logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/session/config.h"

namespace host {

inline constexpr int kLoginTries = 3;
// The wait after the n-th failed try (1-based), as the server's settings give it (by
// default 1, 2 and 4 s: it grows, so guessing is slow).
std::chrono::milliseconds FailureDelay(const ServerSettings& server, int failures);

// The hash an unknown name's password is checked against, so that it costs what a known
// name's check costs: a hash of a password nobody has, made with the setting (method, cost
// and salt) of a configured hash of the cost (method and cost) most of them share, the first
// user's when none is shared more. The server makes it once, before it starts a caller's process,
// so that every caller runs exactly one hash check per try whatever the name; without it the first
// unknown name makes one with yescrypt's defaults. What it was made with, for the log
// ("the cost yescrypt j9T that 2 of 3 password hashes share (the others' cost differs)").
std::string PrepareDecoy(const HostConfig& config);
// The setting a decoy for the configuration is made with ("$y$j9T$SALT"); empty when no
// user has a hash.
std::string DecoySetting(const HostConfig& config);
// The hash checks this process has run (PasswordMatches and the decoy's making), for tests.
std::uint64_t HashChecks();

// A new yescrypt hash of password ("$y$..."); empty when the system cannot make one.
std::string HashPassword(std::string_view password);
// True when password is the one hash was made from. An empty or damaged hash matches
// nothing.
bool PasswordMatches(std::string_view password, const std::string& hash);

// The user a caller names at the login screen: the NAME of a [user NAME] section, case
// ignored. A user without a password hash can log in only as a guest.
const HostUser* FindCaller(const HostConfig& config, std::string_view name);

// What a login attempt gives: the user, or why not (a text for the caller, the same for an
// unknown name and a wrong password).
struct LoginCheck {
  const HostUser* user = nullptr;
  bool needsPassword = false;
};
// The first step: the name. A guest needs no password; an unknown name still asks for one,
// so that the caller cannot tell names from the screen.
LoginCheck CheckName(const HostConfig& config, std::string_view name);
// The second step: the password of check (from CheckName); the user or null.
const HostUser* CheckPassword(const LoginCheck& check, std::string_view password);

// The user as a guest call on `node` sees it: a work folder of its own below the configured
// one (WORK\GUEST\N2), so that the per-user lock never makes one guest wait for another.
HostUser GuestOnNode(const HostUser& guest, std::uint16_t node);

// The configuration text with `password = HASH` set in [user SECTION] (replacing the line
// that is there or added after the section's header); nullopt when there is no such section.
std::optional<std::string> WithPassword(std::string_view text, std::string_view section,
                                        std::string_view hash);

}  // namespace host
