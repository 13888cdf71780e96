// The walk over the data blocks of file.hgd, library.hgd and conf.hgd.
//
// The first 4096 bytes of a file are never read; data block b begins at 4096 x (b + 1).
// Inside a block the records follow one another from its first byte: a 16-bit length word
// L, then L bytes of record data. A record's position is the offset in its block of its
// first data byte (the first record's is 2). A record is used while L lies in the file's
// length range and its position does not pass the file's bound; the first that fails ends
// the block. The bounds do not keep a record inside its block: one at the largest position
// with the largest length is read whole, past the block's end.
//
// Damage, decided here once for all three files:
// - A length word that cannot be read whole is the end of the file: the walk ends (this is
//   also how a lookup ends when the sought record is missing).
// - A record whose L bytes cannot all be read: the file ends inside it. It is not examined
//   and the walk ends, as nothing more of the file can be read.
// - A record whose strings do not all end within its L bytes: it is not examined and its
//   block ends there, like a length word out of range (nothing after damage in a block is
//   trusted); the walk may go on with the next block.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filedb/records.h"
#include "filedb/scan/nul_map.h"
#include "platform/byte_reader.h"

namespace filedb {

// The byte sources of the walks: platform's one family.
using platform::BytesAt;
using platform::BytesFrom;
using platform::ByteSource;
using platform::FileSource;
using platform::SpanSource;

// The file offset of data block `block`'s first byte.
constexpr std::int64_t BlockOffset(std::int64_t block) { return kBlockSize * (block + 1); }

// The last block a walk visits: every record offset in it, and every record position it
// can reach, still fit the 32-bit recordOffset of a result record. Later blocks count as
// past the end of the file.
inline constexpr std::int32_t kLastBlock =
    static_cast<std::int32_t>((std::int64_t{1} << 32) / kBlockSize - 3);

// Why a walk stopped.
enum class WalkStop {
  kNone,
  // The block ends:
  kLengthBelowMin,       // L below the file's smallest length (0 included)
  kLengthAboveMax,       // L above the file's largest length
  kPositionPastBound,    // the record position passes the file's bound
  kStringsUnterminated,  // a string of the record has no NUL within its L bytes
  // The file ends:
  kEndInLengthWord,  // fewer than 2 bytes of a length word (0: the file ends there)
  kEndInRecord,      // fewer than L bytes of record data
};

// True for the stops that end the whole walk.
constexpr bool EndsFile(WalkStop stop) {
  return stop == WalkStop::kEndInLengthWord || stop == WalkStop::kEndInRecord;
}

struct WalkEvent {
  enum class Kind { kRecord, kBlockEnd, kFileEnd };
  Kind kind = Kind::kFileEnd;
  WalkStop stop = WalkStop::kNone;  // why the block or the file ended
  std::int32_t block = 0;
  // The record position (of the data after the length word); for kEndInLengthWord the
  // position of the length word that could not be read whole.
  std::uint32_t position = 0;
  std::uint16_t length = 0;   // the length word, when it was read whole
  std::size_t available = 0;  // bytes that could be read of a cut length word or record
  // For kRecord: its L bytes (valid until the next step; in the source's memory or in the
  // walk's copy) and its strings.
  std::span<const std::uint8_t> bytes;
  RecordStrings strings;

  // File offset of the record's data (its length word lies 2 bytes before it).
  std::int64_t offset() const { return BlockOffset(block) + position; }
  // The text of string i of a record, inside bytes.
  const char* String(std::size_t i) const {
    return reinterpret_cast<const char*>(bytes.data() + strings.offset[i]);
  }
};

// The step rule of every walk, written once. A walk stands at a record's length word, read
// whole: L (`length`), the record's data at `position` in its block. The record is used when
// L lies in the layout's length range, its position does not pass the bound, its L bytes can
// be had and its strings all end within them; the walk then moves on to the length word
// after those bytes. The first record that fails ends the block, or the file when its bytes
// cannot be had (the header's list of damage). How a walk has the bytes is its own: Next
// reads them from the source; NextHeld, ForEachHeld and SkipBlock find them in the bytes
// the source holds, whose NULs a map tells, and leave a step that needs more to Next.
namespace step_rule {

// A layout the rule walks: 1 to kMaxStrings strings, and a smallest length past the fixed
// part, so that every record in the length range has bytes for its strings. (The three
// files' layouts are; a walk of another reads nothing.)
constexpr bool Walkable(const DbLayout& layout) {
  return layout.stringCount >= 1 && layout.stringCount <= kMaxStrings &&
         layout.fixedSize < layout.minLength;
}
static_assert(Walkable(kFileLayout) && Walkable(kLibraryLayout) && Walkable(kConferenceLayout));

enum class Outcome : std::uint8_t {
  kRecord,  // the record is used
  kStop,    // the block or the file ends at it (the stop tells which and why)
  kRead,    // only a read can tell: the step is Next's
};

// What a step met, and for kStop why.
struct Met {
  Outcome outcome;
  WalkStop stop = WalkStop::kNone;
};

// How a walk has a record's L bytes.
enum class Reached : std::uint8_t { kWhole, kRead, kCut };

// The stop of a record of `length` at `position` that the layout's bounds refuse, or kNone.
constexpr WalkStop BoundsStop(const DbLayout& layout, std::uint16_t length,
                              std::uint32_t position) {
  if (length < layout.minLength) return WalkStop::kLengthBelowMin;
  if (length > layout.maxLength) return WalkStop::kLengthAboveMax;
  if (position > layout.maxPosition) return WalkStop::kPositionPastBound;
  return WalkStop::kNone;
}

// One step under the rule, for a Walkable layout. `reach` tells how the walk has the bytes:
//   Reached Record(position, length)   the record's L bytes: whole, only by a read, or cut
//                                      short by the file's end
//   bool Strings(position, begin, end) the layout's strings all end in [begin, end), the
//                                      block's bytes after the fixed part (begin < end)
//   bool NextWord(end)                 the length word after the record can be had, or the
//                                      walk reads it as it moves on
template <typename Reach>
[[gnu::always_inline]] inline Met Step(const DbLayout& layout, std::uint32_t position,
                                       std::uint16_t length, Reach& reach) {
  if (const WalkStop stop = BoundsStop(layout, length, position); stop != WalkStop::kNone)
    return {Outcome::kStop, stop};
  switch (reach.Record(position, length)) {
    case Reached::kWhole:
      break;
    case Reached::kRead:
      return {Outcome::kRead};
    case Reached::kCut:
      return {Outcome::kStop, WalkStop::kEndInRecord};
  }
  const std::size_t end = std::size_t{position} + length;
  if (!reach.Strings(position, position + layout.fixedSize, end))
    return {Outcome::kStop, WalkStop::kStringsUnterminated};
  return {reach.NextWord(end) ? Outcome::kRecord : Outcome::kRead};
}

// The bytes the source holds from the block's first byte, all of them in the NUL map;
// strings(position, begin, end) answers Strings.
template <typename StringsEnd>
struct HeldReach {
  std::span<const std::uint8_t> held;
  StringsEnd strings;

  [[gnu::always_inline]] Reached Record(std::uint32_t position, std::uint16_t length) const {
    return std::size_t{position} + length <= held.size() ? Reached::kWhole : Reached::kRead;
  }
  [[gnu::always_inline]] bool Strings(std::uint32_t position, std::size_t begin, std::size_t end) {
    return strings(position, begin, end);
  }
  [[gnu::always_inline]] bool NextWord(std::size_t end) const { return end + 2 <= held.size(); }
};

// Moves past the record at (position, length) to the length word after it, which lies in
// held (NextWord said so).
[[gnu::always_inline]] inline void HeldMoveOn(std::span<const std::uint8_t> held,
                                              std::uint32_t& position, std::uint16_t& length) {
  const std::size_t end = std::size_t{position} + length;
  position = static_cast<std::uint32_t>(end + 2);
  length = platform::LoadU16(held.subspan(end, 2), 0).value_or(0);
}

// The records of held one after another from (position, length), each given to
// onRecord(position, length) before the walk moves past it; returns the first step that is
// not a record, with position and length standing at it. (Each record moves the position on
// by at least 2 bytes and the bound ends the loop.)
template <typename StringsEnd, typename OnRecord>
[[gnu::always_inline]] inline Met HeldRecords(const DbLayout& layout,
                                              std::span<const std::uint8_t> held,
                                              std::uint32_t& position, std::uint16_t& length,
                                              StringsEnd strings, OnRecord&& onRecord) {
  HeldReach<StringsEnd> reach{held, strings};
  std::uint32_t at = position;  // in registers through the loop
  std::uint16_t size = length;
  for (;;) {
    const Met met = Step(layout, at, size, reach);
    if (met.outcome != Outcome::kRecord) {
      position = at;
      length = size;
      return met;
    }
    onRecord(at, size);
    HeldMoveOn(held, at, size);
  }
}

}  // namespace step_rule

class BlockWalk {
 public:
  BlockWalk(const DbLayout& layout, ByteSource& source) : layout_(layout), source_(source) {}

  // Starts the walk of data block `block` at its first byte and reads its first length word.
  // False, and the walk is over, when that word cannot be read whole (also for a negative
  // block, which would read the first 4096 bytes, for one past kLastBlock, and for a layout
  // that is not step_rule::Walkable).
  bool StartBlock(std::int32_t block);

  // The next step within the current block: a record (the next length word is then read
  // at once), the end of the block, or the end of the file. Repeats the block's or the
  // file's end once reached, until StartBlock.
  WalkEvent Next();

  // Next, without a read, for a step that lies in `held` (the bytes the source holds from
  // the block's first byte, of which `nuls` maps the first nuls.size): the same step into
  // `ev`, the record's strings found from the map. False when the step needs more of the
  // file than that: the walk is then unchanged, and Next takes the step.
  bool NextHeld(std::span<const std::uint8_t> held, const NulMap& nuls, WalkEvent& ev);

  // The records NextHeld would give one after another from here, each to
  // onRecord(bytes, nulAt), where bytes are its L bytes in `held` and nulAt[i] is the place in
  // them of string i's NUL (for i below the layout's string count). Stops before the first
  // step that is not such a record (the block's end, or a step that needs a read), which
  // NextHeld or Next then takes; the walk stands after the last record given.
  template <typename OnRecord>
  void ForEachHeld(std::span<const std::uint8_t> held, const NulMap& nuls, OnRecord&& onRecord);

  // Ends the current block without examining its records, for a block none of whose
  // records can be of interest: true when its length words, bounds and the NULs of its
  // records alone show that its walk ends the block, every record and length word on the
  // way lying in `held`, the bytes the source holds from the block's first byte, of which
  // `nuls` maps the first nuls.size (Next then gives the block's end). `last` is then the
  // last record the walk would give, empty when none. False when that cannot be told
  // without a read (or the block ended already): the walk is then as it was.
  bool SkipBlock(std::span<const std::uint8_t> held, const NulMap& nuls,
                 std::span<const std::uint8_t>& last);

  // The next record of the file, going on from block to block; kFileEnd when there is none.
  WalkEvent NextInFile();

  std::int32_t block() const { return block_; }

 private:
  // Reads the length word at the current position and moves past the bytes read.
  void ReadLengthWord();
  // Ends the block at the current position and length, for a stop within the block.
  void EndBlock(WalkStop stop, std::size_t available);

  const DbLayout& layout_;
  ByteSource& source_;
  std::int32_t block_ = 0;
  std::uint32_t position_ = 0;
  std::uint16_t length_ = 0;
  std::size_t lengthBytes_ = 0;
  WalkEvent end_;                     // the stop once the block or the file has ended
  bool ended_ = true;                 // end_ holds the answer to Next
  std::vector<std::uint8_t> record_;  // exactly L bytes of the record last read, when copied
};

template <typename OnRecord>
void BlockWalk::ForEachHeld(std::span<const std::uint8_t> held, const NulMap& nuls,
                            OnRecord&& onRecord) {
  const std::size_t count = layout_.stringCount;
  if (ended_ || count == 0 || count > kMaxStrings) return;  // (as Walkable: told the loop)
  held = held.first(std::min(held.size(), nuls.size));
  std::uint32_t position = position_;
  std::uint16_t length = length_;
  std::array<std::uint32_t, kMaxStrings> nulAt;
  std::uint32_t* const places = nulAt.data();
  const NulMap* const map = &nuls;
  // The step that is not such a record is NextHeld's or Next's to take.
  step_rule::HeldRecords(
      layout_, held, position, length,
      [map, places, count](std::uint32_t at, std::size_t begin, std::size_t end) {
        return begin < end && map->FirstNuls(begin, end, count, places, at);
      },
      [&](std::uint32_t at, std::uint16_t size) {
        onRecord(held.subspan(at, size), std::span<const std::uint32_t>(places, count));
      });
  if (position == position_) return;
  position_ = position;
  length_ = length;
  lengthBytes_ = 2;  // as the length word after a record NextHeld gives
}

// Reads one record whose length word stands at `lengthWordOffset`, the way LoadResultFile
// re-reads a file record: the length range is tested, the position is not. On success
// `record` holds exactly its L bytes.
enum class RecordRead { kOk, kNoLengthWord, kLengthOutOfRange, kCut };
RecordRead ReadRecordAt(const DbLayout& layout, ByteSource& source, std::int64_t lengthWordOffset,
                        std::vector<std::uint8_t>& record);

}  // namespace filedb
