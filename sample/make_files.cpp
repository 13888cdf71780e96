// The files of the sample BBS, made at build time so that none is committed: every file its
// listings name, in the folder its library's path names through the drives given, with the
// size and the date (as its modification time, local time) the listing gives. A file that is
// there already (one of the sample's own texts) is the start of its file, filler the rest. An
// archive (.zip) is a real one, so that previews list it: FILE_ID.DIZ with the listing's
// description and a text member that brings it to its size, both stored.
//   make_sample_files MANIFEST LETTER=FOLDER...
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/text_codec.h"
#include "tools/hgd/hgd_disk.h"
#include "tools/hgd/hgd_source.h"
#include "util/host_stamp.h"

namespace {

namespace fs = std::filesystem;

class Drives : public platform::DriveFolders {
 public:
  std::string_view Folder(char letter) const override {
    const auto it = folders_.find(static_cast<char>(letter & ~0x20));
    return it == folders_.end() ? std::string_view{} : std::string_view(it->second);
  }
  void Add(char letter, std::string folder) {
    folders_[static_cast<char>(letter & ~0x20)] = std::move(folder);
  }

 private:
  std::map<char, std::string> folders_;
};

struct Calendar {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0;
};

// The stamp's calendar fields; 1980-01-01 00:00 (the first DOS date) for no date.
Calendar CalendarOf(std::int32_t stamp) {
  Calendar c;
  if (stamp != kNoDate) {
    std::sscanf(FormatHostStamp(stamp).c_str(), "%d-%d-%d %d:%d", &c.year, &c.month, &c.day,
                &c.hour, &c.minute);
  }
  return c;
}

std::uint32_t Crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct Member {
  std::string name, bytes;
};

// The bytes a zip archive of these members takes beyond their own.
std::size_t ZipOverhead(const std::vector<Member>& members) {
  std::size_t n = 22;  // the end of the central directory
  for (const Member& m : members) n += 30 + 46 + 2 * m.name.size();
  return n;
}

// A zip archive of stored members, each dated `when`: local headers, central directory, end.
std::string Zip(const std::vector<Member>& members, const Calendar& when) {
  const std::uint32_t time = static_cast<std::uint32_t>((when.hour << 11) | (when.minute << 5));
  const std::uint32_t date =
      static_cast<std::uint32_t>(((when.year - 1980) << 9) | (when.month << 5) | when.day);
  std::string out, directory;
  for (const Member& m : members) {
    const std::uint32_t crc = Crc32(m.bytes);
    const auto size = static_cast<std::uint32_t>(m.bytes.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034B50);
    for (std::uint32_t v : {20u, 0u, 0u, time, date}) Put16(out, v);  // version, flags, stored
    for (std::uint32_t v : {crc, size, size}) Put32(out, v);
    Put16(out, static_cast<std::uint32_t>(m.name.size()));
    Put16(out, 0);
    out += m.name;
    out += m.bytes;
    Put32(directory, 0x02014B50);
    for (std::uint32_t v : {20u, 20u, 0u, 0u, time, date}) Put16(directory, v);
    for (std::uint32_t v : {crc, size, size}) Put32(directory, v);
    Put16(directory, static_cast<std::uint32_t>(m.name.size()));
    for (int i = 0; i < 4; ++i) Put16(directory, 0);  // extra, comment, disk, internal
    Put32(directory, 0);                              // external attributes
    Put32(directory, offset);
    directory += m.name;
  }
  const auto count = static_cast<std::uint32_t>(members.size());
  const auto start = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054B50);
  for (std::uint32_t v : {0u, 0u, count, count}) Put16(out, v);
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, start);
  Put16(out, 0);
  return out;
}

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// `head`, then filler lines, cut to exactly `size` bytes.
std::string Filled(std::string head, std::size_t size) {
  static const std::string kLine = "This line fills the file to the size its listing gives.\r\n";
  while (head.size() < size) head += kLine;
  head.resize(size);
  return head;
}

// What a made file starts with: its name, its description and what it is.
std::string Head(const hgd::FileEntry& f, const std::string& system) {
  std::string text =
      platform::Utf8FromCp1252(f.name) + "\r\n" + platform::Utf8FromCp1252(f.shortDesc) + "\r\n";
  if (!f.longDesc.empty()) text += Crlf(platform::Utf8FromCp1252(f.longDesc)) + "\r\n";
  return text + "\r\nA stand-in of the sample BBS (" + system +
         "), of the size and the date its listing gives.\r\n\r\n";
}

bool IsZip(const std::string& name) {
  return name.size() > 4 && hgd::FoldName(name.substr(name.size() - 4)) == ".zip";
}

// The archive's bytes: FILE_ID.DIZ (the long description left out, or the whole file, where
// the size has no room for it) and NAME.TXT filling the rest. Empty when even the text alone
// does not fit.
std::string ZipFile(const hgd::FileEntry& f, const std::string& system) {
  const std::string name = platform::Utf8FromCp1252(f.name);
  std::string text = name.substr(0, name.size() - 4);
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  text += ".TXT";
  const std::string shortDiz = platform::Utf8FromCp1252(f.shortDesc) + "\r\n";
  const std::string longDiz = f.longDesc.empty()
                                  ? shortDiz
                                  : shortDiz + Crlf(platform::Utf8FromCp1252(f.longDesc)) + "\r\n";
  for (const std::string* diz : {&longDiz, &shortDiz, static_cast<const std::string*>(nullptr)}) {
    std::vector<Member> members;
    if (diz != nullptr) members.push_back({"FILE_ID.DIZ", *diz});
    members.push_back({text, ""});
    const std::size_t used = ZipOverhead(members) + (diz != nullptr ? diz->size() : 0);
    if (used > f.fileSize) continue;
    members.back().bytes = Filled(Head(f, system), f.fileSize - used);
    return Zip(members, CalendarOf(f.fileDate));
  }
  return {};
}

bool SetModificationTime(const std::string& path, std::int32_t stamp) {
  const Calendar c = CalendarOf(stamp);
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_sample_files: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: make_sample_files MANIFEST LETTER=FOLDER...\n", stderr);
    return 2;
  }
  Drives drives;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() < 3 || a[1] != '=') return Fail("give each drive as LETTER=FOLDER, not " + a);
    drives.Add(a[0], a.substr(2));
  }
  hgd::SourceOptions options;
  options.useDisk = false;
  const hgd::SourceResult source = hgd::ReadSource(argv[1], options);
  for (const std::string& e : source.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!source.errors.empty()) return Fail("the sources do not build");
  const std::string system = platform::Utf8FromCp1252(source.db.system.name);

  std::map<std::uint32_t, std::string> folders;  // library id -> its folder
  for (const hgd::LibraryEntry& l : source.db.libraries) {
    // Lower case: the folders that are not there yet are made as the sample's others are.
    const std::string folder = platform::MapDosPath(hgd::FoldName(l.path), drives);
    if (folder.empty())
      return Fail("library " + std::to_string(l.libraryId) + ": no drive maps its path");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Fail(folder + ": " + ec.message());
    folders[l.libraryId] = folder;
  }
  std::set<std::string> made;
  std::uintmax_t total = 0;
  for (const hgd::FileEntry& f : source.db.files) {
    const std::string path = platform::MapDosPathUnder(folders.at(f.libraryId), f.name);
    if (!made.insert(path).second) return Fail(path + ": listed twice");
    std::string bytes;
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      if (IsZip(f.name)) return Fail(path + ": an archive is made whole, not from a file there");
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      bytes = text.str();
      if (bytes.size() > f.fileSize)
        return Fail(path + ": is longer than the " + std::to_string(f.fileSize) +
                    " bytes its listing gives");
      bytes = Filled(bytes + "\r\n", f.fileSize);  // a blank line between text and filler
    } else if (IsZip(f.name)) {
      bytes = ZipFile(f, system);
      if (bytes.empty())
        return Fail(path + ": " + std::to_string(f.fileSize) + " bytes hold no archive");
    } else {
      bytes = Filled(Head(f, system), f.fileSize);
    }
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
      if (!out.flush()) return Fail(path + ": cannot be written");
    }
    if (!SetModificationTime(path, f.fileDate)) return Fail(path + ": cannot set its date");
    total += bytes.size();
  }
  std::printf("make_sample_files: %zu files, %ju bytes\n", made.size(), total);
  return 0;
}
