#include "host/session/last_call.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/unique_fd.h"
#include "util/host_stamp.h"

namespace host {
namespace {

// The number of the digits text[at, at + n), or nothing when one is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<std::int32_t> ParseLastCall(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  constexpr std::string_view kShape = "dddd-dd-dd dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] != 'd' && text[i] != kShape[i]) return std::nullopt;
  const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2),
             h = Digits(text, 11, 2), mi = Digits(text, 14, 2);
  if (!y || !mo || !d || !h || !mi) return std::nullopt;
  return HostStamp(*y, *mo, *d, *h, *mi);
}

std::string LastCallText(std::int32_t stamp) { return FormatHostStamp(stamp) + "\n"; }

std::optional<std::int32_t> ReadLastCall(const std::string& folder) {
  const std::string path = folder + "/" + kLastCallFile;
  const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  char buffer[kMaxLastCallBytes + 1];
  const ssize_t n = pread(fd.get(), buffer, sizeof buffer, 0);
  if (n <= 0 || static_cast<std::size_t>(n) > kMaxLastCallBytes) return std::nullopt;
  return ParseLastCall(std::string_view(buffer, static_cast<std::size_t>(n)));
}

platform::Status WriteLastCall(const std::string& folder, std::int32_t stamp) {
  using platform::Failure;
  const platform::UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Failure{folder + ": " + std::strerror(errno)};
  // A name of this process's own: two calls of one user (on two nodes) never share one.
  const std::string temporary =
      std::string(kLastCallFile) + "." + std::to_string(getpid()) + ".tmp";
  // O_EXCL with O_NOFOLLOW: never written through a link, nor into a file left by another.
  // One left by an earlier process of the same number (a crash) is removed once.
  const auto create = [&] {
    return platform::UniqueFd(openat(dir.get(), temporary.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  };
  platform::UniqueFd fd = create();
  if (!fd && errno == EEXIST && unlinkat(dir.get(), temporary.c_str(), 0) == 0) fd = create();
  if (!fd) return Failure{folder + "/" + temporary + ": " + std::strerror(errno)};
  const std::string text = LastCallText(stamp);
  bool written = write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  written = fd.Close() && written;
  const int writeError = errno;
  if (!written || renameat(dir.get(), temporary.c_str(), dir.get(), kLastCallFile) != 0) {
    const std::string why = std::strerror(written ? errno : writeError);
    unlinkat(dir.get(), temporary.c_str(), 0);
    return Failure{folder + "/" + kLastCallFile + ": " + why};
  }
  return {};
}

std::int32_t NewFilesSince(std::optional<std::int32_t> lastCall, std::int32_t now) {
  // A stamp ahead of the clock (the clock was put back) would hide every file until then.
  if (lastCall) return std::min(*lastCall, now);
  constexpr std::int32_t kSpan = kFirstCallDays * 1440;
  return now >= INT32_MIN + kSpan ? now - kSpan : INT32_MIN + 1;
}

}  // namespace host
