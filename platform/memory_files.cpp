// Files held in memory behind the platform's file services.
#include "platform/memory_files.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The device number of every memory file: none of this system's has it.
constexpr std::uint64_t kMemoryDevice = 0xFFFF'FFFF'4D45'4D00u;

// True only for paths strictly below the folder, never for the folder itself. The separator test
// keeps "/a/bc" from counting as below "/a/b", and the size test comes first so that the index
// stays in range.
bool Under(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

}  // namespace

// The root goes in before this object is installed as the backend, so a file or folder directly
// under the root finds its parent from the first call on.
MemoryFiles::MemoryFiles() {
  folders_.insert(std::string(kMemoryRoot));
  SetFileBackend(this);
}

MemoryFiles::~MemoryFiles() { SetFileBackend(nullptr); }

std::string MemoryFiles::NewFolder() {
  std::string path;
  {
    // The lock covers only the counter and ends with this block, because MakeFolders locks mutex_
    // itself. Clear does not reset the counter, so a number is not given out twice.
    std::lock_guard lock(mutex_);
    path = std::string(kMemoryRoot) + "/" + std::to_string(++nextFolder_);
  }
  MakeFolders(path);
  return path;
}

std::string MemoryFiles::MountDrive(char letter) {
  const std::string folder = NewFolder();
  const char name[] = {'L', 'O', 'R', 'V', 'E', 'X', 'F',    '_',
                       'D', 'R', 'I', 'V', 'E', '_', letter, '\0'};
  // Replaces the value of an earlier mount of the same letter. For letter C the variable is
  // LORVEXF_DRIVE_C; setenv copies both strings, so the locals may go.
  setenv(name, folder.c_str(), 1);
  return folder;
}

bool MemoryFiles::MakeFolders(const std::string& path) {
  const std::string normal = Normal(path);
  if (!Claims(normal)) return false;
  std::lock_guard lock(mutex_);
  // Visits each ancestor from the root down: for root/1/a it adds the root, then root/1, and the
  // full path follows after the loop. A file met on the way ends it, since a name is never both a
  // file and a folder.
  for (std::size_t at = kMemoryRoot.size(); at != std::string::npos;
       at = normal.find('/', at + 1)) {
    const std::string folder = normal.substr(0, at);
    if (files_.count(folder) != 0) return false;
    folders_.insert(folder);
  }
  if (files_.count(normal) != 0) return false;
  folders_.insert(normal);
  return true;
}

bool MemoryFiles::Put(const std::string& path, std::string_view bytes) {
  const std::string normal = Normal(path);
  std::lock_guard lock(mutex_);
  // The parent test also keeps foreign paths out, as folders_ holds only the root and paths below
  // it. Both tests come before the map is indexed, because indexing adds an empty entry that a
  // refused call would leave behind, and readers use the node without a null check.
  if (folders_.count(Parent(normal)) == 0 || folders_.count(normal) != 0) return false;
  std::shared_ptr<Node>& slot = files_[normal];
  // A file that no handle holds is refilled in place: its buffer is reused (fuzz targets
  // rewrite their files on every input, and a fresh buffer of a large file costs more than
  // the reader under test), yet it is a new file, with an inode of its own. One that a handle
  // holds stays with that handle, as an unlinked file does.
  if (slot == nullptr || slot.use_count() != 1) slot = std::make_shared<Node>();
  slot->bytes.assign(bytes.begin(), bytes.end());
  slot->inode = nextInode_++;
  Touch(*slot);
  return true;
}

// Returns a copy, so later writes do not show in it. An empty file gives an empty string, a
// missing one or a folder gives nullopt.
std::optional<std::string> MemoryFiles::Get(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(Normal(path));
  if (found == files_.end()) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = found->second->bytes;
  return std::string(bytes.begin(), bytes.end());
}

bool MemoryFiles::Read(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(Normal(path));
  if (found == files_.end()) {
    bytes->clear();
    return false;
  }
  *bytes = found->second->bytes;
  return true;
}

std::size_t MemoryFiles::OpenHandles() {
  std::lock_guard lock(mutex_);
  // Closed slots stay in handles_ and are listed in freeHandles_: three opened and one closed
  // gives 3 - 1 = 2.
  return handles_.size() - freeHandles_.size();
}

// Empties the folder but keeps the folder itself. Open handles go on working, since each shares
// ownership of its node.
void MemoryFiles::Clear(const std::string& path) {
  const std::string normal = Normal(path);
  std::lock_guard lock(mutex_);
  std::erase_if(files_, [&](const auto& entry) { return Under(entry.first, normal); });
  std::erase_if(folders_, [&](const std::string& folder) { return Under(folder, normal); });
}

bool MemoryFiles::Claims(std::string_view path) const {
  const bool own = path == kMemoryRoot || Under(path, kMemoryRoot);
  // Runs without mutex_, so the counter is atomic; relaxed order is enough because no other data
  // depends on it.
  if (!own) foreignPaths_.fetch_add(1, std::memory_order_relaxed);
  return own;
}

// The path with doubled and trailing separators taken out.
std::string MemoryFiles::Normal(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    // "/a//b/" becomes "/a/b" and "/" stays as it is. Parts such as "." and ".." are not resolved,
    // so they remain part of the map key.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Expects a path from Normal: with a trailing separator it would return the same folder instead of
// the one above.
std::string MemoryFiles::Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Call with mutex_ held, and do not keep the pointer after letting go: Open may grow handles_ and
// move its elements.
MemoryFiles::Handle* MemoryFiles::Find(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
  std::optional<Handle>& slot = handles_[static_cast<std::size_t>(handle)];
  return slot ? &*slot : nullptr;
}

// Stamped by the wall clock (an installed one too, so that a test's clock runs ahead for
// these files' times and a read's alike).
void MemoryFiles::Touch(Node& node) { WallClock(&node.seconds, &node.nanoseconds); }

int MemoryFiles::Open(const std::string& path, OpenMode mode, bool create) {
  const std::string normal = Normal(path);
  std::lock_guard lock(mutex_);
  Handle opened;
  opened.write = mode != OpenMode::kRead;
  opened.append = mode == OpenMode::kAppendCreate;
  const bool mayCreate =
      create && (mode == OpenMode::kReadWriteCreate || mode == OpenMode::kAppendCreate);
  if (folders_.count(normal) != 0) {
    return -1;  // a folder is no plain file
  } else if (const auto found = files_.find(normal); found != files_.end()) {
    opened.node = found->second;
  } else {
    if (!mayCreate || folders_.count(Parent(normal)) == 0) return -1;
    opened.node = std::make_shared<Node>();
    opened.node->inode = nextInode_++;
    Touch(*opened.node);
    files_[normal] = opened.node;
  }
  int handle;
  // The number closed last is reused first: with 0, 1 and 2 open, closing 1 makes the next Open
  // return 1. A caller must therefore drop a number once it is closed.
  if (!freeHandles_.empty()) {
    handle = freeHandles_.back();
    freeHandles_.pop_back();
    handles_[static_cast<std::size_t>(handle)] = std::move(opened);
  } else {
    handle = static_cast<int>(handles_.size());
    handles_.push_back(std::move(opened));
  }
  return handle;
}

std::int64_t MemoryFiles::Seek(int handle, std::int64_t offset, SeekOrigin origin) {
  std::lock_guard lock(mutex_);
  Handle* h = Find(handle);
  if (h == nullptr) return -1;
  const std::int64_t size = static_cast<std::int64_t>(h->node->bytes.size());
  const std::int64_t base = origin == SeekOrigin::kBegin     ? 0
                            : origin == SeekOrigin::kCurrent ? h->position
                                                             : size;
  // Tested before adding, so that the sum cannot overflow; base is never negative, so a negative
  // offset cannot underflow. In a 10-byte file, -3 from the end gives 7, while -11 fails and
  // leaves the position alone.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  h->position = base + offset;
  return h->position;
}

std::int64_t MemoryFiles::Read(int handle, void* buffer, std::size_t size) {
  std::int64_t at;
  {
    std::lock_guard lock(mutex_);
    Handle* h = Find(handle);
    if (h == nullptr) return -1;
    at = h->position;
  }
  const std::int64_t n = ReadAt(handle, at, buffer, size);
  std::lock_guard lock(mutex_);
  // The handle is looked up again because the lock was released for ReadAt, and it may have been
  // closed meanwhile. At the end or on error the position stays.
  if (Handle* h = Find(handle); h != nullptr && n > 0) h->position = at + n;
  return n;
}

std::int64_t MemoryFiles::ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t size) {
  std::lock_guard lock(mutex_);
  Handle* h = Find(handle);
  if (h == nullptr || offset < 0) return -1;
  const std::vector<std::uint8_t>& bytes = h->node->bytes;
  if (static_cast<std::uint64_t>(offset) >= bytes.size()) return 0;
  // The check above guarantees that this subtraction does not wrap: 5 bytes asked at offset 8 of a
  // 10-byte file gives 2.
  const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
  if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
  return static_cast<std::int64_t>(n);
}

std::int64_t MemoryFiles::WriteAt(Node& node, std::int64_t at, const void* buffer,
                                  std::size_t size) {
  // The first test keeps the subtraction from going negative, and comparing with the room left
  // avoids overflowing at + size. Callers hold mutex_.
  if (at > kMaxFileSize || size > static_cast<std::uint64_t>(kMaxFileSize - at)) return -1;
  const std::size_t end = static_cast<std::size_t>(at) + size;
  // A write past the end fills the gap with zeros: 2 bytes at 10 in a 4-byte file make it 12 bytes
  // long, with 4 to 9 zero.
  if (node.bytes.size() < end) node.bytes.resize(end, 0);
  if (size > 0) std::memcpy(node.bytes.data() + at, buffer, size);
  Touch(node);
  return static_cast<std::int64_t>(size);
}

std::int64_t MemoryFiles::Write(int handle, const void* buffer, std::size_t size) {
  std::lock_guard lock(mutex_);
  Handle* h = Find(handle);
  if (h == nullptr || !h->write) return -1;
  // Done on every write, so an earlier Seek affects reads but not where appended data lands.
  if (h->append) h->position = static_cast<std::int64_t>(h->node->bytes.size());
  const std::int64_t n = WriteAt(*h->node, h->position, buffer, size);
  if (n > 0) h->position += n;
  return n;
}

bool MemoryFiles::Truncate(int handle, std::int64_t size) {
  std::lock_guard lock(mutex_);
  Handle* h = Find(handle);
  if (h == nullptr || !h->write || size < 0 || size > kMaxFileSize) return false;
  // The position is left alone even when it now lies past the end; reads there return 0.
  h->node->bytes.resize(static_cast<std::size_t>(size), 0);
  Touch(*h->node);
  return true;
}

void MemoryFiles::Close(int handle) {
  std::lock_guard lock(mutex_);
  // Without this test a second Close would list the number twice, and two later opens would share
  // one slot.
  if (Find(handle) == nullptr) return;
  handles_[static_cast<std::size_t>(handle)].reset();
  freeHandles_.push_back(handle);
}

void MemoryFiles::Fill(const Node& node, FileIdentity* identity) const {
  identity->device = kMemoryDevice;
  identity->inode = node.inode;
  identity->size = static_cast<std::int64_t>(node.bytes.size());
  // A node keeps a single time stamp, so the modified and changed times are always equal.
  identity->modifiedSeconds = identity->changedSeconds = node.seconds;
  identity->modifiedNanoseconds = identity->changedNanoseconds = node.nanoseconds;
}

bool MemoryFiles::Identity(int handle, FileIdentity* identity) {
  std::lock_guard lock(mutex_);
  Handle* h = Find(handle);
  if (h == nullptr) return false;
  Fill(*h->node, identity);
  return true;
}

bool MemoryFiles::Exists(const std::string& path) {
  const std::string normal = Normal(path);
  std::lock_guard lock(mutex_);
  return files_.count(normal) != 0 || folders_.count(normal) != 0;
}

bool MemoryFiles::StatFile(const std::string& path, FileIdentity* identity) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(Normal(path));
  if (found == files_.end()) return false;
  Fill(*found->second, identity);
  return true;
}

bool MemoryFiles::ListFolder(const std::string& path,
                             const std::function<void(std::string_view)>& each) {
  // The callback runs with mutex_ held, so it must not call back into methods that lock it. The
  // names it gets are views into the map keys; copy them to keep them.
  const std::string normal = Normal(path);
  std::lock_guard lock(mutex_);
  if (folders_.count(normal) == 0) return false;
  const std::string prefix = normal + "/";
  // Both maps are ordered, so the entries directly below start at the prefix.
  auto name = [&](const std::string& entry) -> std::optional<std::string_view> {
    if (entry.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string_view rest = std::string_view(entry).substr(prefix.size());
    // An empty name marks an entry deeper down, which is skipped, while nullopt ends the scan. For
    // "/m", "/m/a" gives "a", "/m/a/b" is skipped and "/n" stops the loop.
    if (rest.find('/') != std::string_view::npos) return std::string_view();
    return rest;
  };
  for (auto it = files_.lower_bound(prefix); it != files_.end(); ++it) {
    const auto rest = name(it->first);
    if (!rest) break;
    if (!rest->empty()) each(*rest);
  }
  for (auto it = folders_.lower_bound(prefix); it != folders_.end(); ++it) {
    const auto rest = name(*it);
    if (!rest) break;
    if (!rest->empty()) each(*rest);
  }
  return true;
}

bool MemoryFiles::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Only files_ is searched, so a folder gives false. A handle still open keeps the node and its
  // bytes until it closes.
  return files_.erase(Normal(path)) == 1;
}

}  // namespace platform
