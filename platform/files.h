// File services over DOS paths. Binary, never locking other programs out; failures are
// results, never exceptions.
//
// Paths: "X:\a\b" maps to the directory in $LORVEXF_DRIVE_X (no variable: no such drive);
// '\' and '/' both separate; a path without a drive that starts with a separator is an
// absolute path of this system, any other is relative to the current directory. Each
// component without an exact match matches an existing entry without regard to case (ASCII
// letters); a new file is created with its name as written (mode 0666 less the umask).
// "." names the folder it is in and ".." the folder above, never above the root of a drive
// or of this system, as in DOS. An empty path names no file. Only plain files open (a
// folder, FIFO or device does not), except in kReadAnyKind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class OpenMode {
  kRead,             // read only; fails when missing
  kReadWrite,        // read and write; fails when missing
  kReadWriteCreate,  // read and write; created when missing, never truncated
  kAppendCreate,     // read and write, every write goes to the end; created when missing
  // Read only, without the check that the file is a plain one (a system call per open): for
  // a reader that reads only at offsets it bounds itself and takes a failed read as the end.
  // Nothing waits: a FIFO or terminal opens, and every positioned read of it fails; a folder
  // fails every read; a device reads like a file as large as the reader's bound.
  kReadAnyKind,
};

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// What tells one state of a file from another: which file it is (device and inode), its
// size, and its modification and change times to the nanosecond. A write, a rename over it
// or a change of its times changes at least one of them, except for a write within one tick
// of the file system's clock (see IsRacilyClean).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File Open(const char* dosPath, OpenMode mode);

  bool IsOpen() const { return fd_ >= 0; }
  // New position from the start, or -1 (a closed file, a target before the start). Seeking
  // past the end is allowed; a read there returns 0.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
  // Reads up to size bytes, retrying short reads until size or the end. Bytes read (0 at
  // the end), or -1 on error.
  std::int64_t Read(void* buffer, std::size_t size);
  // Reads up to size bytes from offset on, leaving the position where it was; retries short
  // reads as Read does. Bytes read (0 at or past the end), or -1 on error (also for a negative
  // offset).
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size);
  // Writes all size bytes unless the system stops early. Bytes written, or -1 on error
  // (a closed file, a file opened for reading).
  std::int64_t Write(const void* buffer, std::size_t size);
  // The position of a seek to the end; the position is left there. -1 on error.
  std::int64_t SeekToEnd() { return Seek(0, SeekOrigin::kEnd); }
  // Cuts (or extends with zeros) the file to size bytes; the position is not moved.
  bool Truncate(std::int64_t size);
  // Closing a closed file does nothing.
  void Close();
  // The identity of the open file; false for a closed file.
  bool Identity(FileIdentity* identity) const;

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The identity of the plain file a DOS path names, the one File::Open would open; false when
// there is none (missing, not a plain file, empty path, unknown drive).
bool StatFile(const char* dosPath, FileIdentity* identity);

// True when a file in state `identity`, read at `readSeconds`.`readNanoseconds` (wall clock),
// may still change without changing its identity: its modification or change time lies
// less than two seconds before the read (or after it). A file system's clock ticks coarsely
// (up to two seconds on some), so a same-size rewrite in the same tick keeps every field.
// Whatever was learnt from reading a racily clean file holds only for that read.
bool IsRacilyClean(const FileIdentity& identity, std::int64_t readSeconds,
                   std::int64_t readNanoseconds);

// The wall clock now, as seconds and nanoseconds since 1970.
void WallClock(std::int64_t* seconds, std::int64_t* nanoseconds);

// Removes a file (never a folder). False when it cannot.
bool DeleteFile(const char* dosPath);

// The path of this system that a DOS path names (existing components matched without
// regard to case); empty when it names no file (empty path, unknown drive).
std::string MapDosPath(const char* dosPath);

// Fault injection for tests: when set, every file service asks it first.
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // True: the open fails.
  virtual bool FailOpen(std::string_view dosPath, OpenMode mode) = 0;
  // The number of bytes this read may return at most (less than size: a short read), or -1
  // for a failed read.
  virtual std::int64_t LimitRead(std::size_t size) = 0;
  // The number of bytes this write may write at most (less than size: a partial write), or
  // -1 for a failed write.
  virtual std::int64_t LimitWrite(std::size_t size) = 0;
  // True: the delete fails.
  virtual bool FailDelete(std::string_view dosPath) = 0;
  // True: the truncation fails.
  virtual bool FailTruncate() { return false; }
};

// Installs faults (null removes them). Not owned.
void SetFileFaults(FileFaults* faults);

}  // namespace platform
