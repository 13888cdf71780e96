/*
 * Keeps one file a node, whose exclusive lock says that the node is in use and whose single line
 * says by whom. Enter takes the lock, writes the caller's line and gives the lock to the returned
 * registration, so the claim lasts as long as that object. Others probes the files of the other
 * nodes and believes a line only while its lock is held. Text and Read are the two halves of the
 * line's format and must change together.
 */
#include "host/session/node_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "platform/unique_fd.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Longer than any text a door writes (a name is at most 103 bytes).
constexpr std::size_t kMaxText = 256;
// A reader holds a node's lock for a moment: a door that starts then waits this long for it.
constexpr std::chrono::milliseconds kEnterWait{1000};

// Takes the decimal number before the next space off the front of the text: "7 99 2 Ann" gives 7
// and leaves "99 2 Ann". An empty field, a sign, a stray letter or a number above the maximum
// gives nothing and leaves the text as it was.
std::optional<std::uint64_t> Field(std::string_view& rest, std::uint64_t max) {
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + space, v);
  if (ec != std::errc() || end != rest.data() + space || v > max) return std::nullopt;
  rest.remove_prefix(space + 1);
  return v;
}

std::optional<OnlineUser> ReadHeld(int fd) {
  char text[kMaxText];
  const ssize_t n = pread(fd, text, sizeof text, 0);
  if (n <= 0) return std::nullopt;
  return NodeRegistry::Read(std::string_view(text, static_cast<std::size_t>(n)));
}

}  // namespace

std::string NodeRegistry::FileName(std::uint16_t node) { return "node" + std::to_string(node); }

std::string NodeRegistry::Text(const OnlineUser& u) {
  std::string name = u.name;
  // A line end inside the name would cut the record short for Read, which stops at the first one.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return std::to_string(u.id) + " " + std::to_string(u.userNumber) + " " + std::to_string(u.node) +
         " " + name.substr(0, 103) + "\n";
}

std::optional<OnlineUser> NodeRegistry::Read(std::string_view text) {
  // ReadHeld fills at most kMaxText bytes, so a text of that size may have been cut and is
  // refused.
  if (text.size() >= kMaxText) return std::nullopt;
  const std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;  // not written whole yet
  std::string_view rest = text.substr(0, nl);
  OnlineUser u;
  // Each field is read only when the one before it was, so testing the last covers all three; what
  // remains is the name, spaces included.
  const auto id = Field(rest, 0xFFFFFFFFu);
  const auto number = id ? Field(rest, 0xFFFFFFFFu) : std::nullopt;
  const auto node = number ? Field(rest, 255) : std::nullopt;
  if (!node || rest.size() > 103) return std::nullopt;
  u.id = static_cast<std::uint32_t>(*id);
  u.userNumber = static_cast<std::uint32_t>(*number);
  u.node = static_cast<std::uint8_t>(*node);
  u.name = std::string(rest);
  return u;
}

platform::Result<NodeRegistry::Registered> NodeRegistry::Enter(const std::string& folder,
                                                               const OnlineUser& self) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec))
    return platform::Failure{"the node folder " + folder + " cannot be made"};
  const std::string path = folder + "/" + FileName(self.node);
  platform::Result<std::optional<platform::FileLock>> lock =
      platform::FileLock::Acquire(path, kEnterWait, 0644);
  if (!lock) return platform::Failure{lock.reason()};
  // The wait ran out with the lock still held elsewhere. The holder is read without a lock, so its
  // name may be absent while it is still writing.
  if (!*lock) {
    Taken taken;
    platform::UniqueFd peek(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (peek) taken.by = ReadHeld(peek.get());
    return Registered(taken);
  }
  const std::string text = Text(self);
  const int fd = (**lock).fd();
  // Emptied first, so that a shorter line leaves no tail of an older one. A reader coming between
  // the two calls finds no line end and names nobody.
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    return platform::Failure{path + ": cannot be written: " + std::strerror(errno)};
  return Registered(NodeRegistry(std::move(**lock)));
}

std::vector<OnlineUser> NodeRegistry::Others(const std::string& folder, std::uint16_t node) {
  std::vector<OnlineUser> out;
  for (unsigned n = 0; n <= 255; ++n) {
    if (n == node) continue;
    const std::string path = folder + "/" + FileName(static_cast<std::uint16_t>(n));
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) continue;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A shared lock is refused while a door holds the exclusive one.
    if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
      // The lock was free, so the file is a leftover; it is released at once for a door that may
      // be starting.
      flock(fd.get(), LOCK_UN);
      continue;
    }
    if (errno != EWOULDBLOCK) continue;
    std::optional<OnlineUser> u = ReadHeld(fd.get());
    // The line must name the node its file stands for, which keeps the result to one user a node.
    if (u && u->node == n) out.push_back(std::move(*u));
  }
  return out;
}

}  // namespace host
