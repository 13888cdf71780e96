// FILE_ID.DIZ and DESC.SDI through libarchive.
#include "tools/hgd/hgd_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ansi.h"
#include "platform/archive_reader.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace hgd {
namespace {

// Members looked at before the search gives up: a damaged directory can announce any number.
constexpr int kMostMembers = 10000;
// Counted in bytes, which equals characters here because the text is already code page 1252 when
// it is cut.
constexpr std::size_t kShortLength = 60;

// The lengths must agree before the loop, since one index walks both views.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (platform::ToLowerAnsi(static_cast<unsigned char>(a[i])) !=
        platform::ToLowerAnsi(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Starts with a buffer of the greatest size allowed and shrinks it to what arrived.
// archive_read_data may deliver less than asked, so the loop goes on until the buffer is full or
// the call returns 0 (end of the member) or a negative status. What was read before a failure is
// kept.
std::string ReadData(archive* a) {
  std::string out(kMaxDescriptionBytes, '\0');
  std::size_t used = 0;
  while (used < out.size()) {
    const la_ssize_t n = archive_read_data(a, out.data() + used, out.size() - used);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return out;
}

// The description of an opened archive.
std::optional<std::string> Find(archive* a) {
  // DESC.SDI is only remembered, because a FILE_ID.DIZ may still follow: with DESC.SDI as the
  // second member and FILE_ID.DIZ as the fifth, the fifth is returned.
  std::optional<std::string> sdi;
  archive_entry* entry = nullptr;
  for (int i = 0; i < kMostMembers; ++i) {
    const int status = archive_read_next_header(a, &entry);
    // A warning still leaves a usable entry, so only statuses below ARCHIVE_WARN end the search. A
    // DESC.SDI found before that is still returned.
    if (status == ARCHIVE_EOF || status < ARCHIVE_WARN) break;
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string_view n(name);
    // Tar archives packed from "." store "./FILE_ID.DIZ". Any other folder part stays in the name
    // and makes the comparisons below fail, which keeps the search to the top level.
    if (n.substr(0, 2) == "./") n.remove_prefix(2);
    if (SameNoCase(n, "FILE_ID.DIZ")) return ReadData(a);
    // The data has to be read now, as the next header moves the archive past it. Of several
    // DESC.SDI members the first counts.
    if (!sdi && SameNoCase(n, "DESC.SDI")) sdi = ReadData(a);
  }
  return sdi;
}

std::size_t Count(std::string_view s, char c) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

}  // namespace

// The description of the archive that `readAt` reads, within the budget.
FoundDescription Describe(std::int64_t size, const platform::ArchiveReadAt& readAt,
                          const platform::ArchiveBudget& budget) {
  FoundDescription out;
  if (size <= 0) return out;
  platform::ArchiveReader a = platform::NewArchiveReader();
  platform::ArchiveInput input(size, readAt, budget);
  if (input.Open(a.get())) out.bytes = Find(a.get());
  // Asked after the search, and also when opening failed. A spent budget drops even bytes that
  // were already found, so the caller gets the reason in tooLarge and no partial description.
  if (input.Spent(a.get())) {
    out.bytes.reset();
    out.tooLarge = input.Why();
  }
  out.unpacked = input.Unpacked();
  return out;
}

FoundDescription ArchiveDescriptionFile(const std::string& path,
                                        const platform::ArchiveBudget& budget) {
  // A regular file only, opened without waiting (a FIFO put in its place would block).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  FoundDescription found;
  // The type is asked of the open descriptor, not of the path, so the file examined is the very
  // one that gets read. Anything else gives an empty result.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const platform::ArchiveReadAt readAt = [fd](std::int64_t offset, void* buffer,
                                                std::size_t size) {
      for (;;) {
        // pread takes its offset with each call, so the reader may jump about without a shared
        // file position. Only an interrupted read is repeated; other failures go back as -1.
        const ssize_t n = pread(fd, buffer, size, offset);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<std::int64_t>(n);
      }
    };
    found = Describe(st.st_size, readAt, budget);
  }
  // The lambda holds just the descriptor's number, so the close must wait until Describe has
  // returned.
  close(fd);
  return found;
}

FoundDescription ArchiveDescriptionBytes(std::span<const std::uint8_t> bytes,
                                         const platform::ArchiveBudget& budget) {
  const platform::ArchiveReadAt readAt = [bytes](std::int64_t offset, void* buffer,
                                                 std::size_t size) {
    // The sign is checked before the cast, which would turn a negative offset into a huge one. At
    // or past the end the answer is 0 bytes; with 100 bytes, a read of 64 at offset 90 gives 10.
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size()) return std::int64_t{0};
    const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<std::int64_t>(n);
  };
  return Describe(static_cast<std::int64_t>(bytes.size()), readAt, budget);
}

bool LooksLikeArchive(std::string_view name) {
  static const char* const kEndings[] = {
      ".zip",  ".lzh", ".lha",    ".rar",     ".7z",     ".cab",     ".tar",    ".tgz",  ".tbz",
      ".tbz2", ".txz", ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.lz", ".tar.z"};
  for (const char* ending : kEndings) {
    const std::string_view e(ending);
    // The name must be longer than the ending, so a file called just ".zip" does not count.
    if (name.size() > e.size() && SameNoCase(name.substr(name.size() - e.size()), e)) return true;
  }
  return false;
}

ArchiveDescription ParseArchiveDescription(std::string_view bytes, Codepage codepage,
                                           std::size_t maxLong, bool* cut) {
  ArchiveDescription out;
  if (cut != nullptr) *cut = false;
  if (const std::size_t eof = bytes.find('\x1A'); eof != std::string_view::npos) {
    bytes = bytes.substr(0, eof);
  }
  std::string text;
  if (platform::IsUtf8(bytes)) {
    text = platform::Cp1252FromUtf8(bytes);
    // A '?' already in the input appears in both counts and cancels out. No multi-byte UTF-8
    // sequence contains the byte of '?', so the difference is the number of characters replaced.
    out.replaced = Count(text, '?') - Count(bytes, '?');
  } else {
    text = FromCodepage(bytes, codepage == Codepage::kUtf8 ? Codepage::kCp437 : codepage,
                        &out.replaced);
  }
  // Lines without control characters and trailing blanks.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\t') {
      lines.back().push_back(' ');
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7F') {
      // A CR matches no branch and vanishes, so CR LF and LF files split alike. The cast keeps
      // bytes from 0x80 up from looking negative and being dropped.
      lines.back().push_back(c);
    }
  }
  // Trimming comes first, so that lines of blanks alone are empty for the two loops that follow.
  for (std::string& l : lines) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  if (first < lines.size()) {
    for (char c : lines[first]) {
      // Drops leading blanks and all but the first of a run: "  A   B" becomes "A B".
      if (c == ' ' && (out.shortDesc.empty() || out.shortDesc.back() == ' ')) continue;
      out.shortDesc.push_back(c);
    }
    while (!out.shortDesc.empty() && out.shortDesc.back() == ' ') out.shortDesc.pop_back();
    // The cut can fall right behind a blank, hence the second trim after it.
    if (out.shortDesc.size() > kShortLength) out.shortDesc.resize(kShortLength);
    while (!out.shortDesc.empty() && out.shortDesc.back() == ' ') out.shortDesc.pop_back();
  }
  for (std::size_t i = first; i < lines.size(); ++i) {
    // The 2 is for the CR LF before every line but the first. lines[first] is not empty, so an
    // empty longDesc means that nothing was added yet. With 10 bytes held, a line of 5 adds 7 and
    // needs a maxLong of at least 17.
    const std::size_t add = (out.longDesc.empty() ? 0 : 2) + lines[i].size();
    if (out.longDesc.size() + add > maxLong) {
      if (cut != nullptr) *cut = true;
      break;
    }
    if (!out.longDesc.empty()) out.longDesc += "\r\n";
    out.longDesc += lines[i];
  }
  return out;
}

}  // namespace hgd
