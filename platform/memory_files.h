// Files held in memory behind the platform's file services, for tests and fuzz targets (a
// library of its own, lorvexf_memory_files, that the shipped programs do not link). While a
// MemoryFiles lives it is the installed file backend and owns every path under kMemoryRoot:
// a DOS path reaches it through a drive whose folder is one of its folders (MountDrive) or
// as an absolute path. It keeps what the real file system gives: plain files in folders,
// names matched without regard to case by the DOS path rules, independent positions per
// open file, appends at the end, seeks and truncation past the end filling with zeros,
// unlinked files staying readable through open handles, and the fault hooks asked first.
// No FIFO or device can be made in it. One file grows to at most kMaxFileSize bytes; a
// write or truncation beyond fails as one past a file system's size limit does.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_backend.h"

namespace platform {

inline constexpr std::string_view kMemoryRoot = "/lorvexf.memory";

class MemoryFiles final : public FileBackend {
 public:
  static constexpr std::int64_t kMaxFileSize = std::int64_t{256} << 20;

  MemoryFiles();            // installs itself
  ~MemoryFiles() override;  // removes itself
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // A new empty folder under kMemoryRoot (its path, without a trailing '/').
  std::string NewFolder();
  // A new folder made the folder of drive `letter` ('A' to 'Z') through the environment.
  std::string MountDrive(char letter);
  // Makes the folder at path (and those above it, under kMemoryRoot); false outside.
  bool MakeFolders(const std::string& path);
  // Writes bytes to the file at path, replacing it; false when its folder is missing.
  bool Put(const std::string& path, std::string_view bytes);
  // The bytes of the plain file at path, or nothing.
  std::optional<std::string> Get(const std::string& path);
  // The same into bytes (its buffer reused); false, and bytes empty, when there is none.
  bool Read(const std::string& path, std::vector<std::uint8_t>* bytes);
  // The number of files (and folders) open now.
  std::size_t OpenHandles();
  // How many times the file services asked about a path that is not this backend's (each
  // such path went to this system's calls); a count that has not moved since an earlier
  // look means no descriptor of this system was opened or closed through them in between.
  std::uint64_t ForeignPathsAsked() const { return foreignPaths_.load(std::memory_order_relaxed); }
  // Removes every file and folder below path (path itself stays when it is a folder).
  void Clear(const std::string& path);

  bool Claims(std::string_view path) const override;
  int Open(const std::string& path, OpenMode mode, bool create) override;
  std::int64_t Seek(int handle, std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Read(int handle, void* buffer, std::size_t size) override;
  std::int64_t ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t size) override;
  std::int64_t Write(int handle, const void* buffer, std::size_t size) override;
  bool Truncate(int handle, std::int64_t size) override;
  void Close(int handle) override;
  bool Identity(int handle, FileIdentity* identity) override;
  bool Exists(const std::string& path) override;
  bool StatFile(const std::string& path, FileIdentity* identity) override;
  bool ListFolder(const std::string& path,
                  const std::function<void(std::string_view)>& each) override;
  bool Remove(const std::string& path) override;

 private:
  struct Node {
    std::vector<std::uint8_t> bytes;
    std::uint64_t inode = 0;
    std::int64_t seconds = 0;  // modification and change time
    std::int64_t nanoseconds = 0;
  };
  struct Handle {
    std::shared_ptr<Node> node;
    std::int64_t position = 0;
    bool write = false;
    bool append = false;
  };

  static std::string Normal(std::string_view path);
  static std::string Parent(const std::string& path);
  Handle* Find(int handle);
  void Touch(Node& node);
  std::int64_t WriteAt(Node& node, std::int64_t at, const void* buffer, std::size_t size);
  void Fill(const Node& node, FileIdentity* identity) const;

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> files_;  // by normal path
  std::set<std::string> folders_;
  std::vector<std::optional<Handle>> handles_;
  std::vector<int> freeHandles_;
  std::uint64_t nextInode_ = 1;
  mutable std::atomic<std::uint64_t> foreignPaths_{0};
  unsigned nextFolder_ = 0;
};

}  // namespace platform
