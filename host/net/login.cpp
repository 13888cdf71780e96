/*
 * Checks callers' names and passwords against the configured users' crypt(3) hashes, and edits the
 * configuration text when a password is set. A login goes from CheckName to CheckPassword, which
 * tries the typed password against the user's own hash or a decoy. The decoy is a process-wide
 * string: PrepareDecoy fills it from the configured hashes, and DecoyHash makes one with default
 * cost if it is still empty. Processes forked later inherit it, so it is prepared before the first
 * fork.
 */
#include "host/net/login.h"

#include <crypt.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "host/session/ini_file.h"

namespace host {
namespace {

std::atomic<std::uint64_t> g_hashChecks{0};
std::string g_decoy;  // set once, before the server's first fork

// A hash of a password nobody has, checked in place of an unknown user's, so that a wrong
// name takes as long as a wrong password.
const std::string& DecoyHash() {
  if (g_decoy.empty()) g_decoy = HashPassword("a password nobody has");
  return g_decoy;
}

// The setting part of a crypt(3) hash: everything before its last '$'.
std::string SettingOf(const std::string& hash) {
  // "$y$j9T$SALT$HASH" gives "$y$j9T$SALT". A hash without a leading '$' gives an empty string,
  // which the callers take as no usable hash.
  const std::size_t last = hash.rfind('$');
  return hash.size() > 1 && hash[0] == '$' && last != std::string::npos && last > 0
             ? hash.substr(0, last)
             : std::string();
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// The section a line heads ("[user ann]" -> "user ann"), if it is a header.
std::optional<std::string> Header(std::string_view line) {
  const std::string t = Trimmed(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return Trimmed(std::string_view(t).substr(1, t.size() - 2));
}

bool IsPasswordLine(std::string_view line) {
  const std::string t = Trimmed(line);
  const std::size_t eq = t.find('=');
  return eq != std::string::npos && EqualsNoCase(Trimmed(t.substr(0, eq)), "password");
}

}  // namespace

std::chrono::milliseconds FailureDelay(const ServerSettings& server, int failures) {
  if (server.loginDelays.empty()) return std::chrono::milliseconds(0);
  // With waits of 1, 2 and 4 s, the first failure takes index 0 and the fifth takes index 4, cut
  // to 2, so the last wait repeats; a count of 0 is read as the first failure.
  const std::size_t i = static_cast<std::size_t>(std::max(failures - 1, 0));
  return server.loginDelays[std::min(i, server.loginDelays.size() - 1)];
}

std::uint64_t HashChecks() { return g_hashChecks.load(); }

// A setting's method and cost, without its salt ("$y$j9T"): what a check's time depends on.
std::string CostOf(const std::string& setting) {
  const std::size_t last = setting.rfind('$');
  return last == std::string::npos || last == 0 ? setting : setting.substr(0, last);
}

std::string DecoySetting(const HostConfig& config) {
  std::map<std::string, int> shared;
  std::string first;
  for (const HostUser& u : config.users) {
    const std::string s = SettingOf(u.passwordHash);
    if (s.empty()) continue;
    if (first.empty()) first = s;
    ++shared[CostOf(s)];
  }
  // Starting from the first hash's cost with a strict comparison lets that cost win a tie: with
  // two hashes at each of two costs, the first one's stays.
  std::string best = CostOf(first);
  for (const auto& [cost, n] : shared)
    if (n > shared[best]) best = cost;
  for (const HostUser& u : config.users)
    if (const std::string s = SettingOf(u.passwordHash); !s.empty() && CostOf(s) == best) return s;
  return first;
}

std::string PrepareDecoy(const HostConfig& config) {
  const std::string setting = DecoySetting(config);
  if (setting.empty()) {
    DecoyHash();
    return "yescrypt's defaults (no user has a password hash)";
  }
  // crypt_data is many kilobytes, so it goes on the heap; make_unique also zeroes it, which
  // crypt_r needs before its first use.
  auto data = std::make_unique<crypt_data>();
  ++g_hashChecks;
  const char* hash = crypt_r("a password nobody has", setting.c_str(), data.get());
  g_decoy = hash != nullptr && hash[0] == '$' ? hash : std::string();
  DecoyHash();  // the defaults' hash when the setting could not be used
  if (g_decoy.empty()) return "yescrypt's defaults (the hashes' setting cannot be used)";
  int sharing = 0, hashes = 0;
  for (const HostUser& u : config.users) {
    const std::string s = SettingOf(u.passwordHash);
    hashes += !s.empty();
    sharing += !s.empty() && CostOf(s) == CostOf(setting);
  }
  // Named without its '$' signs, so that nothing in the log looks like a hash.
  std::string cost = CostOf(setting);
  cost = cost.starts_with("$y$") ? "yescrypt " + cost.substr(3) : cost;
  std::replace(cost.begin(), cost.end(), '$', ' ');
  return "the cost " + cost + " that " + std::to_string(sharing) + " of " + std::to_string(hashes) +
         " password hashes share" + (sharing < hashes ? " (the others' cost differs)" : "");
}

std::string HashPassword(std::string_view password) {
  // The null random bytes make libxcrypt draw the salt from the system itself, and cost 0 selects
  // its default. The string is allocated for the caller, hence the free below.
  char* salt = crypt_gensalt_ra("$y$", 0, nullptr, 0);
  if (!salt) return {};
  auto data = std::make_unique<crypt_data>();
  const std::string pw(password);
  ++g_hashChecks;
  const char* hash = crypt_r(pw.c_str(), salt, data.get());
  std::free(salt);
  if (!hash || hash[0] == '*') return {};
  return hash;
}

bool PasswordMatches(std::string_view password, const std::string& hash) {
  if (hash.empty() || hash[0] != '$') return false;
  auto data = std::make_unique<crypt_data>();
  const std::string pw(password);
  ++g_hashChecks;
  // The whole stored hash serves as the setting: crypt_r reads method, cost and salt from its
  // front, so the same password yields the same string again.
  const char* again = crypt_r(pw.c_str(), hash.c_str(), data.get());
  if (!again || again[0] == '*') return false;
  const std::size_t n = std::strlen(again);
  if (n != hash.size()) return false;
  unsigned char diff = 0;  // compared in full, whatever differs first
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(again[i] ^ hash[i]);
  return diff == 0;
}

const HostUser* FindCaller(const HostConfig& config, std::string_view name) {
  const std::string t = Trimmed(name);
  if (t.empty()) return nullptr;
  return config.FindUser(t);
}

LoginCheck CheckName(const HostConfig& config, std::string_view name) {
  const HostUser* u = FindCaller(config, name);
  // An unknown name leaves here as a null user with needsPassword set, the same flag a known user
  // gets; CheckPassword turns it into a refusal.
  if (u && u->guest) return {u, false};
  return {u, true};
}

const HostUser* CheckPassword(const LoginCheck& check, std::string_view password) {
  if (!check.needsPassword) return check.user;
  if (!check.user || check.user->passwordHash.empty()) {
    // The result is thrown away: the call is there for its running time, and null is returned even
    // if the password fits the decoy.
    PasswordMatches(password, DecoyHash());
    return nullptr;
  }
  return PasswordMatches(password, check.user->passwordHash) ? check.user : nullptr;
}

HostUser GuestOnNode(const HostUser& guest, std::uint16_t node) {
  HostUser u = guest;
  const std::string n = "N" + std::to_string(node);
  u.node = node;
  u.workDirectory += (u.workDirectory.ends_with('\\') ? "" : "\\") + n;
  u.workDirectoryHostPath += (u.workDirectoryHostPath.ends_with('/') ? "" : "/") + n;
  return u;
}

std::optional<std::string> WithPassword(std::string_view text, std::string_view section,
                                        std::string_view hash) {
  std::vector<std::string> lines;
  // The bound is <= so that text ending in a newline yields a last empty line: "a\nb\n" splits
  // into "a", "b" and "", and the join below gives the final newline back.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    lines.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  const std::string wanted = "user " + std::string(section);
  std::optional<std::size_t> header, password;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto h = Header(lines[i])) {
      // The next header ends the section, so a later section of the same name is left alone.
      if (header) break;
      if (EqualsNoCase(*h, wanted)) header = i;
    } else if (header && IsPasswordLine(lines[i])) {
      password = i;
    }
  }
  if (!header) return std::nullopt;
  const std::string line = "password = " + std::string(hash);
  if (password)
    lines[*password] = line;
  else
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*header + 1), line);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  return out;
}

}  // namespace host
