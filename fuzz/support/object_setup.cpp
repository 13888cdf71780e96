// A plug-in object for the fuzz targets.
#include "fuzz/support/object_setup.h"

#include <algorithm>
#include <cstring>

#include "filedb/access.h"
#include "platform/ansi.h"

namespace fuzz {

namespace {

template <std::size_t N>
void SetPath(char (&field)[N], const std::string& path) {
  // The closing NUL takes one byte of the field, so the longest path accepted has N - 1
  // characters; a longer one stops the run.
  if (path.size() >= N) Fail("the scratch folder's paths are too long for the object");
  platform::CopyText(field, path.c_str());
}

}  // namespace

void PointAtScratch(LorvexFile& o) {
  // The paths depend on the folder alone, so they are made once.
  struct Paths {
    std::string file, library, conference, system, result, queue, searchHelp, resultsHelp;
  };
  static const Paths paths = [] {
    const Scratch& s = Scratch::Get();
    // The values fill Paths by position, and its members are all strings, so a changed order here
    // or in the struct would still compile and swap files.
    return Paths{s.Path("file.hgd"),     s.Path("library.hgd"),  s.Path("conf.hgd"),
                 s.Path("system.hgd"),   s.Path("lfresult.tmp"), s.Path("lfqueue.tmp"),
                 s.Path("lffhelp1.txt"), s.Path("lffhelp2.txt")};
  }();
  SetPath(o.fileDbPath, paths.file);
  SetPath(o.libraryDbPath, paths.library);
  SetPath(o.confDbPath, paths.conference);
  SetPath(o.systemDbPath, paths.system);
  SetPath(o.resultPath, paths.result);
  SetPath(o.queuePath, paths.queue);
  SetPath(o.searchHelpPath, paths.searchHelp);
  SetPath(o.resultsHelpPath, paths.resultsHelp);
}

int OpenDescriptors() {
  platform::MemoryFiles& memory = Scratch::Get().Memory();
  static std::uint64_t countedAt = 0;
  static int system = -1;
  const std::uint64_t asked = memory.ForeignPathsAsked();
  // The starting -1 forces the first count even when no foreign path was asked about yet and both
  // counters are 0.
  if (system < 0 || asked != countedAt) {
    system = testutil::OpenDescriptors();
    // Read again after counting instead of reusing asked, so that any path the count itself asks
    // about does not force another count next time.
    countedAt = memory.ForeignPathsAsked();
  }
  return system + static_cast<int>(memory.OpenHandles());
}

// The mask lets callers pass the defaults byte merely shifted: 0xAA >> 2 is 0x2A, whose low bits 2
// give kAccessUnset.
std::int16_t AccessFromBits(unsigned bits) {
  switch (bits & 3) {
    case 0:
      return 0;
    case 1:
      return 1;
    default:
      return filedb::kAccessUnset;
  }
}

SearchOptions SearchOptions::Decode(OptionReader& r) {
  SearchOptions o;
  // Only an empty part keeps the member defaults. A part of one byte sets flags, and the reads
  // past its end then give a maxResults of 0, not 100.
  if (r.AtEnd()) return o;
  o.flags = r.U8();
  o.maxResults = static_cast<std::int8_t>(r.U8());
  o.defaults = r.U8();
  o.criteria = r.Text(63);
  // The remainder keeps the count at 0 to 8: a byte of 8 stays 8, while 9 wraps to 0.
  const unsigned keyCount = r.U8() % 9;
  for (unsigned i = 0; i < keyCount; ++i) o.keys.push_back(r.Text(40));
  const unsigned bannedCount = r.U8() % 9;
  for (unsigned i = 0; i < bannedCount; ++i) o.banned.push_back(r.U32());
  return o;
}

// Decode gives back the same options only within its limits: criteria up to 63 characters, keys up
// to 40, no NUL inside a text, and at most 8 keys and 8 banned ids. With 9 keys, Decode would read
// a count of 0 and take the first key's text for the banned count.
std::vector<std::uint8_t> SearchOptions::Encode() const {
  std::vector<std::uint8_t> out{flags, static_cast<std::uint8_t>(maxResults), defaults};
  auto text = [&](const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  };
  text(criteria);
  out.push_back(static_cast<std::uint8_t>(keys.size()));
  for (const std::string& k : keys) text(k);
  out.push_back(static_cast<std::uint8_t>(banned.size()));
  for (std::uint32_t id : banned) {
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<std::uint8_t>(id >> shift));
  }
  return out;
}

// Leaves resultCount and scanBlock alone, so a caller that reuses an object resets them itself.
void SearchOptions::ApplyTo(LorvexFile& o) const {
  o.optFileName = flags & 1;
  o.optShortDesc = (flags >> 1) & 1;
  o.optLongDesc = (flags >> 2) & 1;
  o.optIncludeCdrom = (flags >> 3) & 1;
  o.optCaseSensitive = (flags >> 4) & 1;
  o.smartSearch = ((flags >> 5) & 1) != 0;
  o.maxResults = maxResults;
  o.defaultAccessDownload = AccessFromBits(defaults);
  o.defaultAccessList = AccessFromBits(defaults >> 2);
  o.defaultAccessListNew = AccessFromBits(defaults >> 4);
  o.defaultAccessDownloadNew = AccessFromBits(defaults >> 6);
  std::memset(o.criteria, 0, sizeof o.criteria);
  // Copies at most one byte less than the field, so the last zero from the memset remains as the
  // terminator.
  std::memcpy(o.criteria, criteria.data(), std::min(criteria.size(), sizeof o.criteria - 1));
  SetKeys(o, keys);
  // Clears all slots first, so no id from an earlier use stays behind a shorter list.
  for (std::int32_t& slot : o.bannedLibraries) slot = kNoLibrary;
  for (std::size_t i = 0; i < banned.size() && i < std::size(o.bannedLibraries); ++i) {
    o.bannedLibraries[i] = static_cast<std::int32_t>(banned[i]);
  }
}

}  // namespace fuzz
