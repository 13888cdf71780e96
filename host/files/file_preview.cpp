/*
 * Turns a file id into the lines of a preview: it looks up the record, describes it with its
 * library, then opens the file on disk and adds an archive's members or the first bytes. PreviewOf
 * runs these steps in order and leaves at the first that fails, so the lines gathered until then
 * are still returned, with the reason beside them. Names and descriptions from the database are
 * code page 1252 and become UTF-8 on their way into a line.
 */
#include "host/files/file_preview.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/files/archive_listing.h"
#include "host/files/downloads.h"
#include "host/files/file_access.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "util/host_stamp.h"

namespace host {
namespace {

// The lines of the record and its library; a user reads no ids.
void DescribeRecord(const FileInfo& f, const std::optional<LibraryInfo>& lib, PreviewWords words,
                    std::vector<std::string>& out) {
  const bool host = words == PreviewWords::kHost;
  out.push_back("Name:        " + platform::Utf8FromCp1252(f.name) +
                (host ? "   (file id " + std::to_string(f.fileId) + ")" : ""));
  out.push_back("Description: " + platform::Utf8FromCp1252(f.shortDesc));
  std::string libText = "Library:     " + (host ? std::to_string(f.libraryId) : "");
  // A library that is not in the database leaves its bare number for the host and an empty value
  // for the user.
  if (lib)
    libText +=
        (host ? " " : "") + platform::Utf8FromCp1252(lib->name) + (lib->isCdrom ? " (CD-ROM)" : "");
  out.push_back(libText);
  out.push_back(
      "Size:        " + (host ? std::to_string(f.fileSize) + " bytes" : SizeText(f.fileSize)) +
      (f.isFree ? ", free" : ""));
  out.push_back("File date:   " + StampText(f.fileDate) + "   uploaded " + StampText(f.uploadDate) +
                (f.isNewUpload ? " (new upload)" : ""));
  out.push_back("Downloads:   " + std::to_string(f.downloadCount));
  for (const auto& l : platform::SplitLines(f.longDesc))
    if (!l.empty()) out.push_back("  " + platform::Utf8FromCp1252(l));
}

// The lines of the content of the open file: an archive's members (or why they are not
// listed, past the budget of reading it), any other file's first bytes. `shown` names the
// file as the lines name it.
void DescribeContent(int fd, const std::string& shown, std::vector<std::string>& out) {
  struct stat st;
  const std::int64_t fileSize = fstat(fd, &st) == 0 ? st.st_size : 0;
  // pread takes its own offset, so the listing may jump about in the file and the read of the
  // first bytes below still starts at 0. A signal only repeats the call; another failure comes
  // back as a negative count.
  const ReadAtFunction readAt = [fd](std::int64_t offset, void* buffer, std::size_t size) {
    for (;;) {
      const ssize_t n = pread(fd, buffer, size, offset);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<std::int64_t>(n);
    }
  };
  ArchiveMembers members = ArchiveListing(fileSize, readAt);
  if (members.lines) {
    out.push_back("Archive " + shown + " holds:");
    for (auto& l : *members.lines) out.push_back("  " + l);
    return;
  }
  // Any other file without a member list falls through to its first bytes.
  if (!members.tooLarge.empty()) {
    out.push_back("Archive " + shown + " is too large to list (" + members.tooLarge + ").");
    return;
  }
  std::vector<std::uint8_t> first(512);
  const std::int64_t n = readAt(0, first.data(), first.size());
  // A failed read (-1) and an empty file (0) both leave no bytes, and then only the heading is
  // printed.
  first.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  out.push_back("First bytes of " + shown + ":");
  for (auto& l : FirstBytesLines(first)) out.push_back("  " + l);
}

}  // namespace

// A day has 1440 minutes, so stamp 1439 still gives "no date" and 1440 is the first minute of
// 0001-01-01.
std::string StampText(std::int32_t stamp) {
  // Day 0 and the stamps before it name no day of the calendar.
  if (stamp < 1440) return "no date";
  return FormatHostStamp(stamp);
}

std::vector<std::string> FirstBytesLines(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> out;
  // One control byte other than CR, LF, tab or 0x1A sends the whole span to the hex form, and so
  // does an empty span, which then yields no lines. Bytes from 0x80 up pass as text, since code
  // page 1252 has letters and signs there.
  bool text = !bytes.empty();
  for (std::uint8_t b : bytes)
    if (b == 0 || (b < 0x20 && b != '\r' && b != '\n' && b != '\t' && b != 0x1A)) text = false;
  if (text) {
    std::string line;
    for (std::uint8_t b : bytes) {
      if (b == '\n') {
        out.push_back(platform::Utf8FromCp1252(line));
        line.clear();
        if (out.size() == 8) return out;
      } else if (b != '\r' && b != 0x1A) {
        line.push_back(b == '\t' ? ' ' : static_cast<char>(b));
      }
    }
    // The bytes may stop in the middle of a line, so what follows the last newline is kept too.
    if (!line.empty()) out.push_back(platform::Utf8FromCp1252(line));
    return out;
  }
  // At most four rows, at offsets 0, 16, 32 and 48. With 20 bytes the second row shows 4 and pads
  // 12 places, which keeps the character column aligned.
  for (std::size_t off = 0; off < bytes.size() && off < 64; off += 16) {
    char buf[100];
    int n = std::snprintf(buf, sizeof buf, "%04zx ", off);
    // The offset is copied out here because the loop below prints each byte into the same buffer.
    std::string line(buf, static_cast<std::size_t>(n));
    std::string chars;
    for (std::size_t i = off; i < off + 16; ++i) {
      if (i < bytes.size()) {
        std::snprintf(buf, sizeof buf, " %02x", bytes[i]);
        line += buf;
        chars.push_back(bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.');
      } else {
        line += "   ";
      }
    }
    out.push_back(line + "  " + chars);
  }
  return out;
}

PreviewText HostFiles::PreviewOf(std::uint32_t fileId, PreviewWords words) const {
  PreviewText p;
  std::vector<std::string>& out = p.lines;
  const bool host = words == PreviewWords::kHost;
  const std::optional<LocatedFile> located = Locate(fileId);
  if (!located) {
    // The log gets the database path in either wording; the user's line leaves it out.
    p.unavailable = "file " + std::to_string(fileId) + " is not in the host database (" +
                    (dataDir.empty() ? std::string("no data folder") : dataDir + "/file.hgd") + ")";
    out.push_back(
        host ? "File " + std::to_string(fileId) + " is not in the host database (" +
                   (dataDir.empty() ? std::string("no data folder") : dataDir + "/file.hgd") + ")."
             : "This file is not in the file list any more.");
    return p;
  }
  const FileInfo& f = located->info;
  p.name = platform::Utf8FromCp1252(f.name);
  const std::optional<LibraryInfo> lib = Library(f.libraryId);
  // Described before the file is looked for, so a file gone from the disk still shows its record.
  DescribeRecord(f, lib, words, out);
  // `out` refers to p.lines, so the added line is already in p when the copy is returned.
  const auto unavailable = [&](const std::string& why) {
    p.unavailable = why;
    out.push_back(host ? "(" + why + ")" : "(The file itself is not available at the moment.)");
    return p;
  };
  // The check of `config` must come before it is dereferenced below.
  if (!lib || lib->path.empty() || !config) return unavailable("the library names no folder");
  // The content only of a file that the one way from an id to a file on disk finds, read from
  // the file opened as it was checked.
  const platform::Result<HandOver> file = FileAccess(*config).Locate(*located);
  // A refusal by Locate is passed on as a failed open, so both cases reach the one check below
  // with their own reason.
  platform::Result<platform::UniqueFd> fd =
      file ? FileAccess::Open(*file)
           : platform::Result<platform::UniqueFd>(platform::Failure{file.reason()});
  if (!fd) return unavailable(fd.reason());
  // `fd` owns the descriptor and stays alive over this call. For a library path C:\FILES and a
  // file A.ZIP the host reads C:\FILES\A.ZIP, the user A.ZIP.
  DescribeContent(fd->get(), platform::Utf8FromCp1252(host ? lib->path + "\\" + f.name : f.name),
                  out);
  return p;
}

}  // namespace host
