// The block walk shared by the three block-structured database files.
#include "filedb/block_walk.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "filedb/scan/cpu_features.h"

namespace filedb {

void BlockWalk::ReadLengthWord() {
  std::array<std::uint8_t, 2> word{};
  const std::int64_t at = BlockOffset(block_) + position_;
  if (const auto view = source_.View(at, word.size()); view.size() == word.size()) {
    word = {view[0], view[1]};
    lengthBytes_ = word.size();
  } else {
    lengthBytes_ = source_.ReadAt(at, word);
  }
  position_ += static_cast<std::uint32_t>(lengthBytes_);
  length_ = platform::LoadU16(word, 0).value_or(0);
  if (lengthBytes_ < word.size()) {
    end_ = WalkEvent{};
    end_.kind = WalkEvent::Kind::kFileEnd;
    end_.stop = WalkStop::kEndInLengthWord;
    end_.block = block_;
    end_.position = position_ - static_cast<std::uint32_t>(lengthBytes_);
    end_.available = lengthBytes_;
    ended_ = true;
  }
}

bool BlockWalk::StartBlock(std::int32_t block) {
  block_ = block;
  position_ = 0;
  ended_ = false;
  if (block < 0 || block > kLastBlock || !step_rule::Walkable(layout_)) {
    end_ = WalkEvent{};
    end_.kind = WalkEvent::Kind::kFileEnd;
    end_.stop = WalkStop::kEndInLengthWord;
    end_.block = block;
    ended_ = true;
    return false;
  }
  ReadLengthWord();
  return !ended_;
}

namespace {

// The source's bytes for Next: a record's L bytes viewed in the source's memory, or read into
// the walk's copy; its strings located in them.
struct SourceReach {
  const DbLayout& layout;
  ByteSource& source;
  std::vector<std::uint8_t>& copy;
  WalkEvent& ev;
  std::span<const std::uint8_t> bytes;

  step_rule::Reached Record(std::uint32_t, std::uint16_t length) {
    bytes = source.View(ev.offset(), length);
    if (bytes.size() == length) {
      ev.available = length;
    } else {
      copy.resize(length);
      ev.available = source.ReadAt(ev.offset(), copy);
      bytes = copy;
    }
    return ev.available < length ? step_rule::Reached::kCut : step_rule::Reached::kWhole;
  }
  bool Strings(std::uint32_t, std::size_t, std::size_t) {
    return LocateStrings(bytes, layout.fixedSize, layout.stringCount, ev.strings);
  }
  bool NextWord(std::size_t) const { return true; }  // read as the walk moves on
};

}  // namespace

WalkEvent BlockWalk::Next() {
  if (ended_) return end_;

  WalkEvent ev;
  ev.block = block_;
  ev.position = position_;
  ev.length = length_;
  SourceReach reach{layout_, source_, record_, ev, {}};
  const step_rule::Met met = step_rule::Step(layout_, position_, length_, reach);
  ev.stop = met.stop;
  if (met.outcome == step_rule::Outcome::kRecord) {
    ev.kind = WalkEvent::Kind::kRecord;
    ev.bytes = reach.bytes;
    position_ += length_;
    // A length word that the source must read may replace the bytes viewed: the record is
    // copied first.
    if (ev.bytes.data() != record_.data() &&
        source_.View(BlockOffset(block_) + position_, 2).size() != 2) {
      record_.assign(ev.bytes.begin(), ev.bytes.end());
      ev.bytes = record_;
    }
    ReadLengthWord();
    return ev;
  }
  // A source has every step's bytes or tells that the file ends in them: the block or the
  // file ends here.
  if (ev.stop == WalkStop::kStringsUnterminated) ev.strings = RecordStrings{};
  ev.kind = EndsFile(ev.stop) ? WalkEvent::Kind::kFileEnd : WalkEvent::Kind::kBlockEnd;
  end_ = ev;
  ended_ = true;
  return ev;
}

void BlockWalk::EndBlock(WalkStop stop, std::size_t available) {
  end_ = WalkEvent{};
  end_.kind = WalkEvent::Kind::kBlockEnd;
  end_.stop = stop;
  end_.block = block_;
  end_.position = position_;
  end_.length = length_;
  end_.available = available;
  ended_ = true;
}

bool BlockWalk::NextHeld(std::span<const std::uint8_t> held, const NulMap& nuls, WalkEvent& ev) {
  if (ended_) {
    ev = end_;
    return true;
  }
  held = held.first(std::min(held.size(), nuls.size));
  // The strings' ends, found from the map straight into the event: the i-th NUL after the
  // fixed part ends string i. (The event is the caller's to overwrite when this gives false.)
  const std::size_t count = layout_.stringCount;
  auto strings = [&](std::uint32_t position, std::size_t begin, std::size_t end) {
    std::size_t found = 0;
    std::uint32_t from = static_cast<std::uint32_t>(layout_.fixedSize);  // in the record
    const std::size_t lastWord = (end - 1) / 64;
    std::uint64_t mask = ~std::uint64_t{0} << (begin % 64);
    for (std::size_t w = begin / 64; w <= lastWord; ++w, mask = ~std::uint64_t{0}) {
      if (w == lastWord) mask &= ~std::uint64_t{0} >> (63 - (end - 1) % 64);
      for (std::uint64_t bits = nuls.words[w] & mask; bits != 0; bits &= bits - 1) {
        const std::uint32_t at = static_cast<std::uint32_t>(
            w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)) - position);
        ev.strings.offset[found] = from;
        ev.strings.length[found] = at - from;
        from = at + 1;
        if (++found == count) return true;
      }
    }
    return false;
  };
  step_rule::HeldReach<decltype(strings)> reach{held, strings};
  // The fields are set one by one: this runs for every record of a search.
  const step_rule::Met met = step_rule::Step(layout_, position_, length_, reach);
  switch (met.outcome) {
    case step_rule::Outcome::kRead:
      return false;
    case step_rule::Outcome::kStop:
      // A damaged record was read whole, as Next reads it.
      EndBlock(met.stop, met.stop == WalkStop::kStringsUnterminated ? length_ : 0);
      ev = end_;
      return true;
    case step_rule::Outcome::kRecord:
      break;
  }
  ev.kind = WalkEvent::Kind::kRecord;
  ev.stop = WalkStop::kNone;
  ev.block = block_;
  ev.position = position_;
  ev.length = length_;
  ev.available = length_;
  ev.bytes = held.subspan(position_, length_);
  ev.strings.count = count;
  step_rule::HeldMoveOn(held, position_, length_);
  lengthBytes_ = 2;
  return true;
}

namespace {

// Where SkipBlock's pass over a block's records stopped.
struct SkipState {
  std::uint32_t position;
  std::uint16_t length;
  WalkStop stop = WalkStop::kNone;
  std::span<const std::uint8_t> last;
};

// The records of the rule, each record's NULs counted (with `ones`, inlined) rather than its
// strings located, and no event filled: a loop over NextHeld costs a search that matches
// nothing about 5% more per block. False when a record or length word must be read.
template <typename Ones>
[[gnu::always_inline]] inline bool SkipRecords(const DbLayout& layout,
                                               std::span<const std::uint8_t> held,
                                               const NulMap& nuls, SkipState& s, Ones ones) {
  // The NULs before each word of the map, so that a record's NULs are counted from two words
  // rather than by a loop over its own (whose varying length the processor mispredicts).
  std::array<std::uint16_t, NulMap::kBytes / 64 + 1> before;
  const std::size_t words = (held.size() + 63) / 64;  // held lies within the map
  before[0] = 0;
  for (std::size_t w = 0; w < words; ++w)
    before[w + 1] = static_cast<std::uint16_t>(before[w] + ones(nuls.words[w]));
  // The NULs in [0, x), 0 < x <= held.size() (a record's bytes follow its length word).
  const std::uint16_t* const prefix = before.data();
  const std::uint64_t* const map = nuls.words.data();
  const auto upTo =
      [ prefix, map, ones ](std::size_t x) __attribute__((always_inline))->std::size_t {
    const std::size_t w = (x - 1) / 64;
    return prefix[w] + ones(map[w] & (~std::uint64_t{0} >> (63 - (x - 1) % 64)));
  };
  const std::size_t count = layout.stringCount;
  const auto strings = [ upTo, count ](std::uint32_t, std::size_t begin, std::size_t end)
      __attribute__((always_inline)) {
    return upTo(end) - upTo(begin) >= count;
  };
  std::uint32_t position = s.position;
  std::uint16_t length = s.length;
  std::span<const std::uint8_t> last;
  const step_rule::Met met = step_rule::HeldRecords(
      layout, held, position, length,
      strings, [&](std::uint32_t at, std::uint16_t size) __attribute__((always_inline)) {
        last = held.subspan(at, size);
      });
  s.last = last;
  if (met.outcome == step_rule::Outcome::kRead) return false;  // its end may be the file's
  s.stop = met.stop;
  s.position = position;
  s.length = length;
  return true;
}

#if defined(__x86_64__)
__attribute__((target("popcnt"))) bool SkipRecordsPopcnt(const DbLayout& layout,
                                                         std::span<const std::uint8_t> held,
                                                         const NulMap& nuls, SkipState& s) {
  return SkipRecords(
      layout, held, nuls, s, [](std::uint64_t x) __attribute__((target("popcnt"))) {
        return static_cast<std::size_t>(__builtin_popcountll(x));
      });
}
#endif

bool SkipRecordsPortable(const DbLayout& layout, std::span<const std::uint8_t> held,
                         const NulMap& nuls, SkipState& s) {
  return SkipRecords(layout, held, nuls, s, NulMap::OnesPortable);
}

}  // namespace

bool BlockWalk::SkipBlock(std::span<const std::uint8_t> held, const NulMap& nuls,
                          std::span<const std::uint8_t>& last) {
  last = {};
  if (ended_) return false;
  held = held.first(std::min(held.size(), nuls.size));
  SkipState s{.position = position_, .length = length_, .stop = WalkStop::kNone, .last = {}};
#if defined(__x86_64__)
  const bool told = kHasPopcnt ? SkipRecordsPopcnt(layout_, held, nuls, s)
                               : SkipRecordsPortable(layout_, held, nuls, s);
#else
  const bool told = SkipRecordsPortable(layout_, held, nuls, s);
#endif
  last = s.last;
  if (!told) return false;
  position_ = s.position;
  length_ = s.length;
  // A damaged record was read whole, as Next reads it.
  EndBlock(s.stop, s.stop == WalkStop::kStringsUnterminated ? s.length : 0);
  return true;
}

WalkEvent BlockWalk::NextInFile() {
  for (;;) {
    WalkEvent ev = Next();
    if (ev.kind != WalkEvent::Kind::kBlockEnd) return ev;
    if (!StartBlock(block_ + 1)) return Next();
  }
}

RecordRead ReadRecordAt(const DbLayout& layout, ByteSource& source, std::int64_t lengthWordOffset,
                        std::vector<std::uint8_t>& record) {
  record.clear();
  std::array<std::uint8_t, 2> word{};
  if (lengthWordOffset < 0 || source.ReadAt(lengthWordOffset, word) < word.size()) {
    return RecordRead::kNoLengthWord;
  }
  const std::uint16_t length = platform::LoadU16(word, 0).value_or(0);
  if (length < layout.minLength || length > layout.maxLength) return RecordRead::kLengthOutOfRange;
  record.resize(length);
  if (source.ReadAt(lengthWordOffset + 2, record) < length) {
    record.clear();
    return RecordRead::kCut;
  }
  return RecordRead::kOk;
}

}  // namespace filedb
