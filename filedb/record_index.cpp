// The index of library.hgd or conf.hgd that the search's lookups are served from.
#include "filedb/record_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filedb/block_source.h"
#include "filedb/block_walk.h"
#include "filedb/scan/nul_map.h"
#include "filedb/text_hash.h"

namespace filedb {
namespace {

// Bytes of the file read at once: several blocks, and more than the longest record, so that
// a walk reads the file in few reads and views each record in place.
constexpr std::size_t kWindowSize = 8 * static_cast<std::size_t>(kBlockSize);

std::size_t Slot(std::uint32_t id, std::size_t mask) {
  return static_cast<std::size_t>((id * 0x9E3779B1u) >> 7) & mask;
}

}  // namespace

void RecordIndex::Clear() {
  entries_.clear();
  slots_.clear();
  pool_.clear();
  ruleEnds_.clear();
  ruleSlots_.clear();
}

bool RecordIndex::Read(platform::File& file, std::int64_t sizeHint, std::int64_t limit,
                       const DbLayout& layout, bool& complete) {
  complete = false;
  Clear();
  limit = std::min(limit, kMaxFile);
  if (sizeHint > limit) return false;
  window_.resize(kWindowSize);
  // Every record takes its length word and at least the smallest length: room for about as
  // many entries as the file can hold records, so that the walk seldom moves them.
  entries_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0)) /
                       (2 + std::size_t{layout.minLength}) +
                   1);
  ruleSlots_.assign(64, 0);
  const bool library = &layout == &kLibraryLayout;
  BlockSource source(file, window_, limit);
  BlockWalk walk(layout, source);
  // Block by block, as NextInFile goes: the records the window holds are found from a map
  // of the block's NULs, without a call of the source; the walk reads the others.
  NulMap nuls;
  for (std::int32_t block = 0; walk.StartBlock(block); ++block) {
    std::span<const std::uint8_t> held = source.HeldFrom(BlockOffset(block));
    nuls.Build(held);
    std::uint64_t fills = source.fills();
    WalkEvent ev;
    for (;;) {
      walk.ForEachHeld(
          held, nuls,
          [&](std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> nulAt) {
            AddHeld(bytes, nulAt, library);
          });
      if (!walk.NextHeld(held, nuls, ev)) {
        ev = walk.Next();
        if (source.fills() != fills) {  // the window moved: the block is mapped again
          fills = source.fills();
          held = source.HeldFrom(BlockOffset(block));
          nuls.Build(held);
        }
      }
      if (ev.kind != WalkEvent::Kind::kRecord) break;
      Add(ev, library);
    }
    if (ev.kind == WalkEvent::Kind::kFileEnd) break;
  }
  if (source.pastLimit()) {
    Clear();
    return false;
  }
  complete = source.atEnd() && source.end() == sizeHint;
  IndexIds();
  return true;
}

void RecordIndex::Add(const WalkEvent& ev, bool library) {
  Entry e;
  if (library) {
    const LibraryRecordHeader h =
        LibraryRecordHeader::Decode(ev.bytes.first<LibraryRecordHeader::kSize>());
    e.id = h.libraryId;
    e.conferenceId = h.conferenceId;
    e.isCdrom = h.isCdrom;
  } else {
    e.id = ConferenceRecordHeader::Decode(ev.bytes.first<ConferenceRecordHeader::kSize>())
               .conferenceId;
  }
  // The five expressions end the record's strings, in the same order in both layouts.
  const std::size_t first =
      library ? LibraryString(Expression::kDownload) : ConferenceString(Expression::kDownload);
  const std::size_t last = library ? LibraryString(Expression::kDownloadNew)
                                   : ConferenceString(Expression::kDownloadNew);
  const std::size_t begin = ev.strings.offset[first];
  e.rules = InternRules(
      ev.bytes.subspan(begin, ev.strings.offset[last] + ev.strings.length[last] + 1 - begin));
  entries_.push_back(e);
}

void RecordIndex::AddHeld(std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> nulAt,
                          bool library) {
  static_assert(kLibraryFirstExpression > 0 && kConferenceFirstExpression > 0);
  static_assert(LibraryString(Expression::kDownloadNew) + 1 == kLibraryLayout.stringCount &&
                ConferenceString(Expression::kDownloadNew) + 1 == kConferenceLayout.stringCount);
  Entry e;
  std::size_t first = kConferenceFirstExpression;
  if (library) {
    const LibraryRecordHeader h =
        LibraryRecordHeader::Decode(bytes.first<LibraryRecordHeader::kSize>());
    e.id = h.libraryId;
    e.conferenceId = h.conferenceId;
    e.isCdrom = h.isCdrom;
    first = kLibraryFirstExpression;
  } else {
    e.id =
        ConferenceRecordHeader::Decode(bytes.first<ConferenceRecordHeader::kSize>()).conferenceId;
  }
  // As Add: from the first expression through the NUL of the last, the record's last string.
  const std::size_t begin = nulAt[first - 1] + 1;
  e.rules = InternRules(bytes.subspan(begin, nulAt[nulAt.size() - 1] + 1 - begin));
  entries_.push_back(e);
}

std::uint32_t RecordIndex::InternRules(std::span<const std::uint8_t> rules) {
  auto text = [&](std::size_t set) {
    const std::size_t begin = set == 0 ? 0 : ruleEnds_[set - 1];
    return std::span<const std::uint8_t>(pool_).subspan(begin, ruleEnds_[set] - begin);
  };
  std::size_t mask = ruleSlots_.size() - 1;
  std::size_t slot = HashText(rules) & mask;
  for (; ruleSlots_[slot] != 0; slot = (slot + 1) & mask) {
    if (SameText(text(ruleSlots_[slot] - 1), rules)) return ruleSlots_[slot] - 1;
  }
  // A new set; the pool holds no more than the file's bytes, at most kMaxFile.
  pool_.insert(pool_.end(), rules.begin(), rules.end());
  ruleEnds_.push_back(static_cast<std::uint32_t>(pool_.size()));
  const std::uint32_t set = static_cast<std::uint32_t>(ruleEnds_.size() - 1);
  ruleSlots_[slot] = set + 1;
  if (ruleEnds_.size() * 2 > ruleSlots_.size()) {
    // Half full at most: rehash into twice the slots.
    ruleSlots_.assign(ruleSlots_.size() * 2, 0);
    mask = ruleSlots_.size() - 1;
    for (std::size_t i = 0; i < ruleEnds_.size(); ++i) {
      std::size_t s = HashText(text(i)) & mask;
      while (ruleSlots_[s] != 0) s = (s + 1) & mask;
      ruleSlots_[s] = static_cast<std::uint32_t>(i + 1);
    }
  }
  return set;
}

void RecordIndex::IndexIds() {
  // At most two thirds full.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(16, entries_.size() + entries_.size() / 2 + 1)),
                0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = Slot(entries_[i].id, mask);
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
      if (entries_[slots_[slot] - 1].id == entries_[i].id) break;  // a later record of the id
    }
    if (slots_[slot] == 0) slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

const RecordIndex::Entry* RecordIndex::Find(std::uint32_t id) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = Slot(id, mask); slots_[slot] != 0; slot = (slot + 1) & mask) {
    const Entry& e = entries_[slots_[slot] - 1];
    if (e.id == id) return &e;
  }
  return nullptr;
}

std::array<const char*, 4> RecordIndex::Rules(std::uint32_t rules) const {
  // The set holds the five expressions in their order; the upload rule is not merged.
  std::array<const char*, 5> all{};
  const char* at =
      reinterpret_cast<const char*>(pool_.data()) + (rules == 0 ? 0 : ruleEnds_[rules - 1]);
  for (const char*& t : all) {
    t = at;
    at += std::strlen(at) + 1;
  }
  auto of = [&](Expression x) { return all[static_cast<std::size_t>(x)]; };
  return {of(Expression::kDownload), of(Expression::kList), of(Expression::kListNew),
          of(Expression::kDownloadNew)};
}

}  // namespace filedb
