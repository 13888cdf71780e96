/*
 * Reads a user's download queue file and puts ids back into it. QueueFilePath turns the user's DOS
 * work folder into the path that the other two functions take. Both treat the file as a plain row
 * of fixed-size entries, coded by queue_file, and disregard an incomplete entry at its end.
 * Reading answers trouble with an empty list, while returning ids reports it as a failure.
 */
#include "host/files/download_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/unique_fd.h"
#include "results/queue_file.h"

namespace host {

// Trailing backslashes are dropped so that exactly one stands before the file name.
std::string QueueFilePath(const HostConfig& config, const HostUser& user) {
  std::string dir = user.workDirectory;
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return platform::MapDosPath(dir + "\\" + queue_file::kFileName, ConfiguredDrives(config.drives));
}

std::vector<std::uint32_t> ReadQueue(const std::string& path) {
  std::vector<std::uint32_t> ids;
  if (path.empty()) return ids;
  // O_NONBLOCK keeps the open from hanging on a pipe, and O_NOFOLLOW refuses a symbolic link as
  // the last part of the path. The regular-file test then rejects what else could be opened.
  platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ids;
  // The size is capped at kMaxQueueRead entries before memory is taken, so a huge file costs no
  // more than that.
  const auto entries = static_cast<std::size_t>(
      std::min<std::int64_t>(queue_file::WholeEntries(st.st_size), kMaxQueueRead));
  std::vector<std::uint8_t> bytes(entries * queue_file::kEntrySize);
  const ssize_t got = bytes.empty() ? 0 : pread(fd.get(), bytes.data(), bytes.size(), 0);
  // Counts from the bytes really read: if the file shrank after fstat, the entries that did arrive
  // are still returned.
  const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / queue_file::kEntrySize : 0;
  for (std::size_t i = 0; i < whole; ++i)
    ids.push_back(queue_file::DecodeEntry(std::span<const std::uint8_t, queue_file::kEntrySize>(
        bytes.data() + i * queue_file::kEntrySize, queue_file::kEntrySize)));
  return ids;
}

// Returns how many ids were added, which can be fewer than were given. A missing file is created
// and starts out empty.
platform::Result<std::size_t> ReturnToQueue(const std::string& path,
                                            std::span<const std::uint32_t> ids) {
  using platform::Failure;
  if (ids.empty()) return std::size_t{0};
  if (path.empty()) return Failure{"the work folder names no queue file"};
  platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Failure{path + ": " + (fd ? "not a regular file" : std::strerror(errno))};
  const std::int64_t entries = queue_file::WholeEntries(st.st_size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * queue_file::kEntrySize));
  if (!bytes.empty() &&
      pread(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    return Failure{path + ": cannot be read"};
  std::vector<std::uint32_t> held;
  for (std::size_t at = 0; at < bytes.size(); at += queue_file::kEntrySize)
    held.push_back(queue_file::DecodeEntry(std::span<const std::uint8_t, queue_file::kEntrySize>(
        bytes.data() + at, queue_file::kEntrySize)));
  std::vector<std::uint8_t> added;
  std::size_t count = 0;
  for (std::uint32_t id : ids) {
    // Accepted ids join held at once, so repeats within ids are caught too: with 5 and 7 in the
    // file, returning 7, 9, 9 adds one 9 and gives 1.
    if (std::find(held.begin(), held.end(), id) != held.end()) continue;
    held.push_back(id);
    const auto entry = queue_file::EncodeEntry(id);
    added.insert(added.end(), entry.begin(), entry.end());
    ++count;
  }
  // With nothing new the file is left as it is, including an incomplete entry at its end.
  if (added.empty()) return count;
  // The end of the whole entries, not of the file: new entries overwrite an incomplete one, which
  // keeps later entries aligned.
  const auto end = static_cast<off_t>(bytes.size());
  if (pwrite(fd.get(), added.data(), added.size(), end) != static_cast<ssize_t>(added.size()))
    return Failure{path + ": cannot be written: " + std::strerror(errno)};
  // st_size is still the size before the write; length counts the old whole entries plus the added
  // ones.
  const off_t length = end + static_cast<off_t>(added.size());
  if (st.st_size != length && ftruncate(fd.get(), length) != 0)
    return Failure{path + ": cannot be cut to its whole entries: " + std::strerror(errno)};
  return count;
}

}  // namespace host
