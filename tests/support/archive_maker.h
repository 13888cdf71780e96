// Archives written by libarchive's writer for the tests and the fuzz seeds: members with
// their bytes and modification time, in any format the writer has (zip, 7zip, ustar...)
// and any filter (none, gzip...).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

struct ArchiveMember {
  std::string name;
  std::string bytes;
  std::time_t mtime = 0;
};

// format: "zip", "7zip", "ustar", "cpio"...; filter: "" or "gzip", "bzip2", "xz".
inline std::vector<std::uint8_t> MakeArchive(const std::vector<ArchiveMember>& members,
                                             const std::string& format = "zip",
                                             const std::string& filter = "") {
  archive* a = archive_write_new();
  if (archive_write_set_format_by_name(a, format.c_str()) != ARCHIVE_OK ||
      (!filter.empty() && archive_write_add_filter_by_name(a, filter.c_str()) != ARCHIVE_OK)) {
    archive_write_free(a);
    throw std::runtime_error("libarchive cannot write " + format + " " + filter);
  }
  std::size_t room = 1 << 22;  // headers and directories; the members' bytes at most again
  for (const ArchiveMember& m : members) room += m.bytes.size();
  std::vector<std::uint8_t> out(room);
  std::size_t used = 0;
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("libarchive cannot open the memory archive");
  }
  for (const ArchiveMember& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, m.mtime, 0);
    archive_write_header(a, e);
    archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// The bytes compressed by one of libarchive's filters ("bzip2", "gzip", "xz"...) as one
// stream of its own, without padding.
inline std::vector<std::uint8_t> Compress(const std::string& bytes, const std::string& filter) {
  archive* a = archive_write_new();
  if (archive_write_set_format_raw(a) != ARCHIVE_OK ||
      archive_write_add_filter_by_name(a, filter.c_str()) != ARCHIVE_OK ||
      archive_write_set_bytes_per_block(a, 0) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("libarchive cannot compress with " + filter);
  }
  std::vector<std::uint8_t> out(bytes.size() + bytes.size() / 64 + 4096);  // bzip2 grows by less
  std::size_t used = 0;
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("libarchive cannot open the memory stream");
  }
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
  archive_write_header(a, e);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(e);
  const bool closed = archive_write_close(a) == ARCHIVE_OK;
  archive_write_free(a);
  if (!closed) throw std::runtime_error("libarchive cannot compress the bytes");
  out.resize(used);
  return out;
}

// A ustar header of a regular file `name` of `size` bytes (less than 8 GiB), mode 0644.
inline std::string TarHeader(const std::string& name, std::uint64_t size, std::time_t mtime) {
  std::string h(512, '\0');
  auto put = [&h](std::size_t at, std::size_t width, const std::string& text) {
    h.replace(at, std::min(width, text.size()), text.substr(0, width));
  };
  auto octal = [](std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(value));
    return std::string(text);
  };
  put(0, 100, name);
  put(100, 8, octal(0644, 7));
  put(108, 8, octal(0, 7));
  put(116, 8, octal(0, 7));
  put(124, 12, octal(size, 11));
  put(136, 12, octal(static_cast<std::uint64_t>(mtime), 11));
  put(148, 8, std::string(8, ' '));
  h[156] = '0';
  put(257, 8,
      std::string("ustar\0"
                  "00",
                  8));
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  put(148, 8, octal(sum, 6) + std::string(1, '\0') + " ");
  return h;
}

// An archive bomb: a .tar.bz2 of `members` members ZERO1 ... of `memberSize` zero bytes each
// (a multiple of 512), then FILE_ID.DIZ holding `diz`. Each header and each run of 32 MiB of
// zeros is a bzip2 stream of its own, one after the other as parallel bzip2 writes them, so
// only one such run is ever compressed: 20 members of 1 GiB take about 40 KB and a fraction
// of a second to make, and unpack to 20 GiB.
inline std::vector<std::uint8_t> MakeBzip2Bomb(int members, std::uint64_t memberSize,
                                               const std::string& diz, std::time_t mtime = 0) {
  constexpr std::uint64_t kRun = std::uint64_t{32} << 20;
  if (memberSize % 512 != 0) throw std::runtime_error("a member's size is a multiple of 512");
  const std::vector<std::uint8_t> run = Compress(std::string(kRun, '\0'), "bzip2");
  std::vector<std::uint8_t> out;
  auto append = [&out](const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  for (int m = 1; m <= members; ++m) {
    append(Compress(TarHeader("ZERO" + std::to_string(m), memberSize, mtime), "bzip2"));
    for (std::uint64_t left = memberSize; left > 0;) {
      if (left >= kRun) {
        append(run);
        left -= kRun;
      } else {
        append(Compress(std::string(left, '\0'), "bzip2"));
        left = 0;
      }
    }
  }
  std::string last = TarHeader("FILE_ID.DIZ", diz.size(), mtime) + diz;
  last.resize((last.size() + 511) / 512 * 512 + 1024, '\0');  // its padding, the end blocks
  append(Compress(last, "bzip2"));
  return out;
}

// A local time of this machine as the seconds since 1970 UTC (mktime, so TZ applies).
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace support
