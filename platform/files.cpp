// File services over DOS paths.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/file_backend.h"

namespace platform {
namespace {

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kReadWriteCreate:
      return O_RDWR | O_CREAT;
    case OpenMode::kAppendCreate:
      return O_RDWR | O_CREAT | O_APPEND;
  }
  return -1;
}

// Opens `path` for a plain file (created when the mode says so and `create`); -1 when it
// cannot. Opened without blocking (a FIFO would wait for a writer) and then checked to be a
// plain file, for which O_NONBLOCK has no effect on reads and writes, so it stays set. No lock is
// taken, so other programs keep their access. A name that is a symbolic link is no file: the
// module would read another file as its results or queue, or append to whatever the link
// names (the folders on the way may be links).
int OpenPlainDescriptor(const char* path, OpenMode mode, bool create) {
  const int flags = OpenFlags(mode) & (create ? ~0 : ~O_CREAT);
  const int fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Cuts size to a limit the installed faults set; false when they fail the call (limit < 0).
bool CutToLimit(std::int64_t limit, std::size_t& size) {
  if (limit < 0) return false;
  if (static_cast<std::uint64_t>(limit) < size) size = static_cast<std::size_t>(limit);
  return true;
}

// Calls transfer(done) (a read or write of the bytes past the first done) until size bytes
// are moved, a call moves none (the end) or fails for another reason than a signal. The
// bytes moved, or -1 when a call failed before any moved.
template <typename Transfer>
std::int64_t Repeat(std::size_t size, Transfer transfer) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = transfer(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<std::int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::atomic<FileBackend*> gBackend{nullptr};

}  // namespace

void SetFileBackend(FileBackend* backend) { gBackend.store(backend); }

FileBackend* BackendFor(std::string_view path) {
  FileBackend* backend = gBackend.load(std::memory_order_relaxed);
  return backend != nullptr && backend->Claims(path) ? backend : nullptr;
}

File File::OpenPlain(const char* path, OpenMode mode, bool create) {
  if (FileBackend* backend = BackendFor(path)) {
    const int handle = backend->Open(path, mode, create);
    return handle >= 0 ? File(handle, backend) : File();
  }
  const int fd = OpenPlainDescriptor(path, mode, create);
  return fd >= 0 ? File(fd) : File();
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), backend_(other.backend_) {
  other.fd_ = -1;
  other.backend_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    backend_ = other.backend_;
    other.fd_ = -1;
    other.backend_ = nullptr;
  }
  return *this;
}

File File::Open(const char* dosPath, OpenMode mode) {
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr && faults->FailOpen(dosPath != nullptr ? dosPath : "", mode)) return {};
  // A file that exists as written is opened without looking for a match of each component
  // first. One that may be created is only opened so when it exists (without O_CREAT);
  // otherwise it must be matched first, or a second file could appear.
  {
    char literal[PATH_MAX];
    if (LiteralDosPath(dosPath, literal)) {
      if (File file = OpenPlain(literal, mode, /*create=*/false); file.IsOpen()) return file;
    }
  }
  const std::string path = MapDosPath(dosPath);
  if (path.empty()) return {};
  return OpenPlain(path.c_str(), mode, /*create=*/true);
}

File File::OpenHostPath(const char* hostPath, OpenMode mode, std::string_view faultName) {
  if (hostPath == nullptr || *hostPath == '\0') return {};
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr && faults->FailOpen(faultName.empty() ? hostPath : faultName, mode))
    return {};
  return OpenPlain(hostPath, mode, /*create=*/true);
}

std::int64_t File::Seek(std::int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) return -1;
  if (backend_ != nullptr) return backend_->Seek(fd_, offset, origin);
  const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t position = lseek(fd_, static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0 || (buffer == nullptr && size != 0)) return -1;
  if (FileFaults* faults = InstalledFileFaults();
      faults != nullptr && !CutToLimit(faults->LimitRead(size), size))
    return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (backend_ != nullptr)
    return Repeat(size,
                  [&](std::size_t done) { return backend_->Read(fd_, bytes + done, size - done); });
  return Repeat(size, [&](std::size_t done) { return read(fd_, bytes + done, size - done); });
}

std::int64_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t size) {
  if (fd_ < 0 || offset < 0 || (buffer == nullptr && size != 0)) return -1;
  if (FileFaults* faults = InstalledFileFaults();
      faults != nullptr && !CutToLimit(faults->LimitRead(size), size))
    return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (backend_ != nullptr) {
    return Repeat(size, [&](std::size_t done) {
      return backend_->ReadAt(fd_, offset + static_cast<std::int64_t>(done), bytes + done,
                              size - done);
    });
  }
  return Repeat(size, [&](std::size_t done) {
    return pread(fd_, bytes + done, size - done,
                 static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

std::int64_t File::Write(const void* buffer, std::size_t size) {
  if (fd_ < 0 || (buffer == nullptr && size != 0)) return -1;
  if (FileFaults* faults = InstalledFileFaults();
      faults != nullptr && !CutToLimit(faults->LimitWrite(size), size))
    return -1;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (backend_ != nullptr) {
    return Repeat(
        size, [&](std::size_t done) { return backend_->Write(fd_, bytes + done, size - done); });
  }
  return Repeat(size, [&](std::size_t done) { return write(fd_, bytes + done, size - done); });
}

bool File::Truncate(std::int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  if (FileFaults* faults = InstalledFileFaults(); faults != nullptr && faults->FailTruncate())
    return false;
  if (backend_ != nullptr) return backend_->Truncate(fd_, size);
  while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void File::Close() {
  if (fd_ >= 0) {
    if (backend_ != nullptr)
      backend_->Close(fd_);
    else
      close(fd_);
    fd_ = -1;
    backend_ = nullptr;
  }
}

bool File::Identity(FileIdentity* identity) const {
  if (backend_ != nullptr) return fd_ >= 0 && backend_->Identity(fd_, identity);
  return DescriptorIdentity(fd_, identity);
}

bool DeleteFile(const char* dosPath) {
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr && faults->FailDelete(dosPath != nullptr ? dosPath : "")) return false;
  const std::string path = MapDosPath(dosPath);
  if (path.empty()) return false;
  if (FileBackend* backend = BackendFor(path)) return backend->Remove(path);
  return unlink(path.c_str()) == 0;
}

}  // namespace platform
