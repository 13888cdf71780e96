/*
 * Turns a file id into the lines shown for a preview or a download, working from the two block
 * files of the host database. HostFiles::From settles the data folder first; File and Library then
 * load their database file afresh on a call and pass its bytes to the record finders, which share
 * WalkRecords and Strings. Preview chains them: the file record gives the library id, the library
 * record gives the DOS folder, and folder plus name give the file on disk, whose tail is tried as
 * a ZIP directory before its head is shown. Record strings stay in code page 1252 until they go
 * into output or a path.
 */
#include "host/file_preview.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/dialog_model.h"
#include "host/ini_file.h"
#include "platform/byte_reader.h"
#include "platform/text_codec.h"
#include "util/host_stamp.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Record positions start over at each multiple of this size, so a block with a bad length loses
// its own remaining records and the walk picks up again at the next block.
constexpr std::size_t kBlock = 4096;

// Walks the records of a block file with the length range and the position bound of that
// file; calls visit(record bytes) until it returns true. A record that runs past the end of
// the file ends the walk.
template <class Visit>
bool WalkRecords(std::span<const std::uint8_t> file, std::size_t minLen, std::size_t maxLen,
                 Visit visit) {
  // Starts at the second block: the first 4096 bytes are not searched, so a file of 4096 bytes or
  // less yields no record.
  for (std::size_t blockStart = kBlock; blockStart < file.size(); blockStart += kBlock) {
    std::size_t pos = 0;  // offset within the block of the next length word
    for (;;) {
      std::size_t at = blockStart + pos;
      if (at + 2 > file.size()) return false;
      // Low byte first: the bytes 34 01 (hex) give 0x134, a record of 308 bytes.
      std::size_t len = file[at] | (file[at + 1] << 8);
      std::size_t recordPos = pos + 2;
      // A length out of range ends this block, not the walk. Both callers pass a minimum above
      // zero, so a zero word ends the block too and pos grows with each record. With maxLen 4044,
      // a length word at 4043 would put its record at 4045 and is refused.
      if (len < minLen || len > maxLen || recordPos > maxLen) break;
      if (blockStart + recordPos + len > file.size()) return false;
      if (visit(file.subspan(blockStart + recordPos, len))) return true;
      // A record of 100 bytes whose length word is at 0 has its bytes at 2, and the next length
      // word is at 102.
      pos = recordPos + len;
    }
  }
  return false;
}

// The NUL-terminated strings after a record's fixed part; nullopt when one runs past it.
std::optional<std::vector<std::string>> Strings(std::span<const std::uint8_t> record,
                                                std::size_t fixed, int count) {
  // The NUL is consumed with its string, so the next one starts right behind it: the bytes 'A', 0,
  // 0 give "A" and an empty string. Bytes after the last string asked for are ignored.
  std::vector<std::string> out;
  std::size_t pos = fixed;
  for (int i = 0; i < count; ++i) {
    std::string s;
    for (;;) {
      if (pos >= record.size()) return std::nullopt;
      std::uint8_t b = record[pos++];
      if (b == 0) break;
      s.push_back(static_cast<char>(b));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Gives 0 when the four bytes are not all there, so a caller must have checked the size wherever 0
// could pass for a real value.
std::uint32_t U32At(std::span<const std::uint8_t> r, std::size_t off) {
  return platform::LoadU32(r, off).value_or(0);
}

// A file longer than limit comes back cut there without any sign of it; nullopt means it could not
// be opened, and an empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> out;
  char buf[65536];
  while (in && out.size() < limit) {
    in.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, limit - out.size())));
    out.insert(out.end(), buf, buf + in.gcount());
  }
  return out;
}

}  // namespace

std::optional<FileInfo> FindFileRecord(std::span<const std::uint8_t> fileHgd,
                                       std::uint32_t fileId) {
  std::optional<FileInfo> found;
  // The minimum of 52 is what lets the visitor index up to r[37] unchecked. The strings start at
  // 47, and four empty ones would end at 51.
  WalkRecords(fileHgd, 52, 4044, [&](std::span<const std::uint8_t> r) {
    if (U32At(r, 0) != fileId) return false;
    auto strings = Strings(r, 47, 4);
    // Returning false keeps the walk going, so a later record with the same id can still be found.
    if (!strings) return false;
    FileInfo f;
    f.fileId = fileId;
    f.libraryId = U32At(r, 4);
    f.downloadCount = static_cast<std::uint16_t>(r[8] | (r[9] << 8));
    f.fileDate = static_cast<std::int32_t>(U32At(r, 24));
    f.uploadDate = static_cast<std::int32_t>(U32At(r, 28));
    f.fileSize = U32At(r, 32);
    f.isNewUpload = r[36] != 0;
    f.isFree = r[37] != 0;
    f.name = (*strings)[0];
    f.shortDesc = (*strings)[1];
    f.imageSize = (*strings)[2];
    f.longDesc = (*strings)[3];
    found = std::move(f);
    return true;
  });
  return found;
}

std::optional<LibraryInfo> FindLibraryRecord(std::span<const std::uint8_t> libraryHgd,
                                             std::uint32_t libraryId) {
  std::optional<LibraryInfo> found;
  // Here the fixed part is 10 bytes, so the minimum of 19 covers r[9] and the two U32At reads.
  WalkRecords(libraryHgd, 19, 4077, [&](std::span<const std::uint8_t> r) {
    if (U32At(r, 0) != libraryId) return false;
    auto strings = Strings(r, 10, 2);
    if (!strings) return false;
    LibraryInfo l;
    l.libraryId = libraryId;
    l.conferenceId = U32At(r, 4);
    l.isCdrom = r[9] != 0;
    l.name = (*strings)[0];
    l.path = (*strings)[1];
    found = std::move(l);
    return true;
  });
  return found;
}

// A day is 1440 minutes, so 1439 is still day 0 and gives "no date", while 1440 is 0001-01-01
// 00:00.
std::string StampText(std::int32_t stamp) {
  // Day 0 and the stamps before it name no day of the calendar.
  if (stamp < 1440) return "no date";
  return FormatHostStamp(stamp);
}

std::vector<std::string> FirstBytesLines(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> out;
  // One NUL or control byte other than CR, LF, tab or 0x1A turns the whole input to hex. Bytes
  // from 0x7F up count as text, since they may be code page 1252 letters.
  bool text = !bytes.empty();
  for (std::uint8_t b : bytes)
    if (b == 0 || (b < 0x20 && b != '\r' && b != '\n' && b != '\t' && b != 0x1A)) text = false;
  if (text) {
    std::string line;
    for (std::uint8_t b : bytes) {
      if (b == '\n') {
        out.push_back(platform::Utf8FromCp1252(line));
        line.clear();
        // Stops at eight lines; a last line without a newline is added after the loop if it holds
        // anything.
        if (out.size() == 8) return out;
      } else if (b != '\r' && b != 0x1A) {
        line.push_back(b == '\t' ? ' ' : static_cast<char>(b));
      }
    }
    if (!line.empty()) out.push_back(platform::Utf8FromCp1252(line));
    return out;
  }
  // At most four rows of 16 bytes. A short last row is filled with three blanks per absent byte,
  // which keeps the character column aligned.
  for (std::size_t off = 0; off < bytes.size() && off < 64; off += 16) {
    char buf[100];
    int n = std::snprintf(buf, sizeof buf, "%04zx ", off);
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

std::optional<std::vector<std::string>> ZipListing(std::span<const std::uint8_t> tail,
                                                   std::uint64_t tailStart) {
  constexpr std::uint32_t kEnd = 0x06054b50, kEntry = 0x02014b50;
  constexpr std::size_t kEndSize = 22, kEntrySize = 46, kShown = 20;
  if (tail.size() < kEndSize) return std::nullopt;
  // The end record is the last one with its signature; a comment of up to 65535 bytes may
  // follow it.
  std::optional<std::size_t> end;
  // Searches backwards. The +1 is undone by pos-- before the body runs, so a tail of 100 bytes is
  // first tried at 78; testing before decrementing lets the loop end cleanly after position 0.
  for (std::size_t pos = tail.size() - kEndSize + 1;
       pos-- > 0 && tail.size() - pos <= kEndSize + 65535;) {
    if (U32At(tail, pos) == kEnd) {
      end = pos;
      break;
    }
  }
  if (!end) return std::nullopt;
  const std::uint16_t total = platform::LoadU16(tail, *end + 10).value_or(0);
  const std::uint32_t dirSize = U32At(tail, *end + 12);
  const std::uint32_t dirOffset = U32At(tail, *end + 16);
  // The order of these tests matters: the first keeps dirOffset - tailStart from wrapping below
  // zero, the second does the same for the subtraction in the third. Past them, the directory lies
  // wholly inside tail.
  if (dirOffset < tailStart || dirOffset - tailStart > tail.size() ||
      dirSize > tail.size() - (dirOffset - tailStart))
    return std::nullopt;
  platform::ByteReader dir(tail.subspan(static_cast<std::size_t>(dirOffset - tailStart), dirSize));
  std::vector<std::string> out;
  for (std::uint16_t i = 0; i < total; ++i) {
    std::span<const std::uint8_t> fixed, name;
    if (!dir.ReadBytes(kEntrySize, fixed) || U32At(fixed, 0) != kEntry) return std::nullopt;
    const auto u16At = [&](std::size_t at) { return platform::LoadU16(fixed, at).value_or(0); };
    const std::uint16_t time = u16At(12), date = u16At(14);
    const std::uint32_t size = U32At(fixed, 24);
    const std::uint16_t nameLen = u16At(28), extraLen = u16At(30), commentLen = u16At(32);
    // Extra field and comment are stepped over to reach the next entry. The sum is taken as
    // size_t, so two 16-bit lengths cannot overflow it.
    if (!dir.ReadBytes(nameLen, name) || !dir.Skip(std::size_t{extraLen} + commentLen))
      return std::nullopt;
    // Entries past the twentieth are still walked, so damage in a later one rejects the archive
    // even though its line would not be shown.
    if (out.size() == kShown) continue;
    char when[40];
    // Date and time are packed into 16 bits each. Date 0x5A21 gives 1980 + 45, month 1, day 1;
    // time 0x6BC0 gives 13:30, so the text is 2025-01-01 13:30.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", 1980 + (date >> 9),
                  (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63);
    std::string n(name.begin(), name.end());
    std::string line = platform::Utf8FromCp1252(n);
    // Pads in bytes of UTF-8, and a longer name is left whole.
    if (line.size() < 14) line.resize(14, ' ');
    out.push_back(line + " " + std::to_string(size) + " bytes  " + when);
  }
  if (total > kShown) out.push_back("... and " + std::to_string(total - kShown) + " more");
  return out;
}

// Rebuilds the path from its root, or from "." when relative, taking an exact name where there is
// one and otherwise the first directory entry that matches. Which of two names differing in case
// wins depends on the directory's order.
std::string ResolveCaseInsensitive(const std::string& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::path p(path);
  fs::path cur = p.is_absolute() ? p.root_path() : fs::path(".");
  for (const auto& part : p.relative_path()) {
    fs::path exact = cur / part;
    if (fs::exists(exact, ec)) {
      cur = exact;
      continue;
    }
    bool found = false;
    for (const auto& entry : fs::directory_iterator(cur, ec)) {
      if (EqualsNoCase(entry.path().filename().string(), part.string())) {
        cur = entry.path();
        found = true;
        break;
      }
    }
    // A folder that cannot be listed leaves found false as well, so it ends here with an empty
    // path.
    if (!found) return {};
  }
  return cur.string();
}

// Keeps the address of config, not a copy: the configuration must outlive the returned HostFiles,
// because Preview maps library folders through it.
HostFiles HostFiles::From(const HostConfig& config) {
  HostFiles f;
  f.config = &config;
  // This default stands when the profile is not found, cannot be read or parsed, or lacks the
  // section or key.
  std::string data = "c:\\zavez\\data";
  std::string ini = ResolveCaseInsensitive((fs::path(config.winDir) / "ZOVUD.INI").string());
  if (!ini.empty()) {
    if (auto bytes = ReadWhole(ini, 1 << 20)) {
      std::string text(bytes->begin(), bytes->end());
      // The plug-in reads this profile with its own rules; the host only needs DATA.
      IniResult doc = ParseIni(text, ini);
      if (doc.document) {
        if (const auto* s = doc.document->Find("ZOVUD"))
          if (const auto* e = s->Find("DATA")) data = e->value;
      }
    }
  }
  // An empty result means no data folder; File and Library test for it and then find nothing.
  std::string mapped = config.HostPathOf(platform::Utf8FromCp1252(data));
  f.dataDir = mapped.empty() ? std::string() : mapped;
  return f;
}

// Reads the database again on each call, so a changed file.hgd is seen at once, at the price of
// loading up to 1 GiB.
std::optional<FileInfo> HostFiles::File(std::uint32_t fileId) const {
  if (dataDir.empty()) return std::nullopt;
  std::string path = ResolveCaseInsensitive((fs::path(dataDir) / "file.hgd").string());
  if (path.empty()) return std::nullopt;
  auto bytes = ReadWhole(path, std::size_t{1} << 30);
  if (!bytes) return std::nullopt;
  return FindFileRecord(*bytes, fileId);
}

std::optional<LibraryInfo> HostFiles::Library(std::uint32_t libraryId) const {
  if (dataDir.empty()) return std::nullopt;
  std::string path = ResolveCaseInsensitive((fs::path(dataDir) / "library.hgd").string());
  if (path.empty()) return std::nullopt;
  auto bytes = ReadWhole(path, std::size_t{1} << 28);
  if (!bytes) return std::nullopt;
  return FindLibraryRecord(*bytes, libraryId);
}

// Lines are added as facts become known, and each early return keeps those already gathered, so a
// file absent from disk still shows its record.
std::vector<std::string> HostFiles::Preview(std::uint32_t fileId) const {
  std::vector<std::string> out;
  auto f = File(fileId);
  if (!f) {
    out.push_back("File " + std::to_string(fileId) + " is not in the host database (" +
                  (dataDir.empty() ? std::string("no data folder") : dataDir + "/file.hgd") + ").");
    return out;
  }
  out.push_back("Name:        " + platform::Utf8FromCp1252(f->name) + "   (file id " +
                std::to_string(fileId) + ")");
  out.push_back("Description: " + platform::Utf8FromCp1252(f->shortDesc));
  // A library that is not found does not stop the preview: its id is shown alone, and the check
  // further down ends before the disk is touched.
  auto lib = Library(f->libraryId);
  std::string libText = "Library:     " + std::to_string(f->libraryId);
  if (lib) libText += " " + platform::Utf8FromCp1252(lib->name) + (lib->isCdrom ? " (CD-ROM)" : "");
  out.push_back(libText);
  out.push_back("Size:        " + std::to_string(f->fileSize) + " bytes" +
                (f->isFree ? ", free" : ""));
  out.push_back("File date:   " + StampText(f->fileDate) + "   uploaded " +
                StampText(f->uploadDate) + (f->isNewUpload ? " (new upload)" : ""));
  out.push_back("Downloads:   " + std::to_string(f->downloadCount));
  for (const auto& l : SplitLines(f->longDesc))
    if (!l.empty()) out.push_back("  " + platform::Utf8FromCp1252(l));
  if (!lib || lib->path.empty() || !config) {
    out.push_back("(the library names no folder)");
    return out;
  }
  std::string folder = config->HostPathOf(platform::Utf8FromCp1252(lib->path));
  std::string file =
      folder.empty()
          ? std::string()
          : ResolveCaseInsensitive((fs::path(folder) / platform::Utf8FromCp1252(f->name)).string());
  if (file.empty()) {
    out.push_back("(not in the library's folder " + platform::Utf8FromCp1252(lib->path) + ")");
    return out;
  }
  // An archive shows its members; any other file its first bytes.
  std::error_code ec;
  std::uint64_t fileSize = fs::file_size(file, ec);
  // 22 bytes is the size of a ZIP end record, so nothing shorter can be an archive.
  if (!ec && fileSize >= 22) {
    // Reads at most the last MiB: a file of 3 MiB is read from offset 2097152. When the ZIP
    // directory starts before that, ZipListing gives nullopt and the first bytes are shown
    // instead.
    std::uint64_t tailStart = fileSize > (1u << 20) ? fileSize - (1u << 20) : 0;
    std::ifstream zip(file, std::ios::binary);
    zip.seekg(static_cast<std::streamoff>(tailStart));
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(fileSize - tailStart));
    zip.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    // Cut to what was really read, so ZipListing does not search zero bytes left by a short read.
    tail.resize(static_cast<std::size_t>(zip.gcount()));
    // Tests whether there is a listing, not whether it has lines: an empty archive prints its
    // heading alone.
    if (auto members = ZipListing(tail, tailStart)) {
      out.push_back("Archive " + platform::Utf8FromCp1252(lib->path) + "\\" +
                    platform::Utf8FromCp1252(f->name) + " holds:");
      for (auto& l : *members) out.push_back("  " + l);
      return out;
    }
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> head(512);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  out.push_back("First bytes of " + platform::Utf8FromCp1252(lib->path) + "\\" +
                platform::Utf8FromCp1252(f->name) + ":");
  for (auto& l : FirstBytesLines(head)) out.push_back("  " + l);
  return out;
}

// The size comes from the database record; the file on disk is not looked at.
std::string HostFiles::DownloadLine(std::uint32_t fileId) const {
  auto f = File(fileId);
  if (!f) return std::to_string(fileId) + " (not in the host database)";
  return std::to_string(fileId) + " " + platform::Utf8FromCp1252(f->name) + " (" +
         std::to_string(f->fileSize) + " bytes)";
}

}  // namespace host
