// A plug-in object for the fuzz targets: its files in the scratch folder, and its search
// options, keys and banned libraries decoded from an options part of the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "lorvexfile/lorvex_file.h"
#include "support/object_setup.h"

namespace fuzz {

// Points every path of the object at a file of the scratch folder named as the plug-in
// names it (file.hgd, library.hgd, conf.hgd, system.hgd, lfresult.tmp, lfqueue.tmp,
// lffhelp1.txt, lffhelp2.txt).
void PointAtScratch(LorvexFile& object);

// The user's keys, packed into the object's pool the way the settings reader packs them.
using testutil::SetKeys;

// Search options as an options part holds them:
//   flags (1 byte: bit 0 name, 1 short description, 2 long description, 3 CD-ROM,
//   4 case sensitive, 5 the smart search), maxResults (1 byte, signed), the four system
//   defaults (1 byte, two bits each in the order download, list, list new, download new:
//   0 refused, 1 granted, 2 and 3 no rule), the search text (NUL-ended, at most 63
//   characters), a key count (1 byte, at most 8) and the keys (NUL-ended), a banned count
//   (1 byte, at most 8) and the banned library ids (4 bytes each).
struct SearchOptions {
  std::uint8_t flags = 0x07;
  std::int8_t maxResults = 100;
  std::uint8_t defaults = 0xAA;  // no rule everywhere
  std::string criteria;
  std::vector<std::string> keys;
  std::vector<std::uint32_t> banned;

  static SearchOptions Decode(OptionReader& reader);
  std::vector<std::uint8_t> Encode() const;
  // Sets the object's options, keys, banned libraries, cap and system defaults.
  void ApplyTo(LorvexFile& object) const;
};

// The access value that two bits of the defaults byte give.
std::int16_t AccessFromBits(unsigned bits);

// The descriptors of the process and the scratch folder's open memory files; compare two
// counts, not a count with a number. The process's descriptors are counted in /proc/self/fd
// again only when the file services were asked about a path outside the memory files since
// the last count: they ask that before every open, stat, listing and removal of this system,
// and the code these targets run reaches files through them alone, so otherwise the count
// cannot have moved (reading /proc twice per input was 3 to 5 % of some targets' time).
int OpenDescriptors();

}  // namespace fuzz
