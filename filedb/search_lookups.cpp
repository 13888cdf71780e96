// The lookups of a search from an index of library.hgd and conf.hgd.
#include "filedb/search_lookups.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "filedb/scan/nul_map.h"
#include "lorvexfile/lorvex_file.h"

namespace filedb {
namespace {

std::size_t Slot(std::uint32_t id, std::size_t mask) {
  return static_cast<std::size_t>((id * 0x9E3779B1u) >> 7) & mask;
}

// Eight bytes of `text` from `at` on.
std::uint64_t Word(std::span<const std::uint8_t> text, std::size_t at) {
  std::uint64_t w = 0;
  std::memcpy(&w, text.data() + at, sizeof w);
  return w;
}

// Every byte of a short text (fewer than eight) in one number, which tells apart two texts
// of the same size: from four bytes on its first four and its last four, which overlap.
std::uint64_t ShortWord(std::span<const std::uint8_t> text) {
  const std::size_t n = text.size();
  if (n >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, text.data(), sizeof first);
    std::memcpy(&last, text.data() + n - 4, sizeof last);
    return first | (std::uint64_t{last} << 32);
  }
  if (n == 0) return 0;
  return text[0] | (std::uint64_t{text[n / 2]} << 8) | (std::uint64_t{text[n - 1]} << 16);
}

// A hash of a set of expressions, eight bytes at a time.
std::size_t HashText(std::span<const std::uint8_t> text) {
  const std::size_t size = text.size();
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ size;
  auto mix = [&](std::uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  };
  if (size < 8) {
    mix(ShortWord(text));
  } else {
    for (std::size_t at = 0; at + 8 < size; at += 8) mix(Word(text, at));
    mix(Word(text, size - 8));  // the last eight bytes, some of them again
  }
  return static_cast<std::size_t>(h);
}

// Whether two sets of expressions are the same, eight bytes at a time (they are short).
bool SameText(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t size = a.size();
  if (b.size() != size) return false;
  if (size < 8) return ShortWord(a) == ShortWord(b);
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (Word(a, at) != Word(b, at)) return false;
  }
  return Word(a, size - 8) == Word(b, size - 8);
}

void Merge(std::int16_t& value, std::int16_t v) {
  if (value != kAccessGranted) value = MergeAccess(value, v);
}

// A result's four access values in the order of the evaluated rules: download, list,
// new-upload list, new-upload download.
using AccessValues = std::array<std::int16_t, 4>;

AccessValues ValuesOf(const ResultRecord& r) {
  return {r.accessDownload, r.accessList, r.accessListNew, r.accessDownloadNew};
}

void SetValues(ResultRecord& r, const AccessValues& values) {
  r.accessDownload = values[0];
  r.accessList = values[1];
  r.accessListNew = values[2];
  r.accessDownloadNew = values[3];
}

// Merges one level's four evaluated rules into the values, in their order.
void MergeLevel(AccessValues& values, const AccessValues& v) {
  for (std::size_t k = 0; k < values.size(); ++k) Merge(values[k], v[k]);
}

void MergeLevel(ResultRecord& r, const AccessValues& v) {
  AccessValues values = ValuesOf(r);
  MergeLevel(values, v);
  SetValues(r, values);
}

// Bytes of the file read at once: several blocks, and more than the longest record, so that
// a walk reads the file in few reads and views each record in place.
constexpr std::size_t kWindowSize = 8 * static_cast<std::size_t>(kBlockSize);

// An open file as a walk's source, read from its start to its end a window at a time. The
// bytes end at the end of the file or where a read fails: nothing past that point is read
// later, as if the file ended there. Bytes beyond `limit` are not read at all.
class WindowSource final : public ByteSource {
 public:
  WindowSource(platform::File& file, std::vector<std::uint8_t>& window, std::int64_t limit)
      : file_(file), window_(window), limit_(limit) {}

  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    if (offset < 0 || out.empty()) return 0;
    if (!Holds(offset, out.size())) Fill(offset);
    if (offset < start_ || offset - start_ > static_cast<std::int64_t>(held_)) return 0;
    const std::size_t skip = static_cast<std::size_t>(offset - start_);
    const std::size_t n = std::min(out.size(), held_ - skip);
    std::memcpy(out.data(), window_.data() + skip, n);
    return n;
  }

  // Of the window: valid until the next ReadAt.
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t size) override {
    return BytesAt(Held(), start_, offset, size);
  }

  // All the bytes held from `offset` on (empty when it lies outside them).
  std::span<const std::uint8_t> HeldFrom(std::int64_t offset) const {
    return BytesFrom(Held(), start_, offset);
  }
  // How often the window was read: the bytes HeldFrom gave are gone when it changes.
  std::uint64_t fills() const { return fills_; }

  // A read found the end of the file at end() (rather than failing there).
  bool atEnd() const { return end_ >= 0 && atEnd_; }
  std::int64_t end() const { return end_; }
  bool pastLimit() const { return pastLimit_; }

 private:
  std::span<const std::uint8_t> Held() const {
    return std::span<const std::uint8_t>(window_).first(held_);
  }

  // The window holds [offset, offset + size), or as much of it as the file has.
  bool Holds(std::int64_t offset, std::size_t size) const {
    if (offset < start_ || offset - start_ > static_cast<std::int64_t>(held_)) return false;
    const std::int64_t stop = start_ + static_cast<std::int64_t>(held_);
    return static_cast<std::int64_t>(size) <= stop - offset || stop == end_;
  }

  // Reads the window from the first byte of the block `offset` lies in (a multiple of the
  // block size), so that a walk of the block can go on from the bytes held.
  void Fill(std::int64_t offset) {
    offset -= offset % kBlockSize;
    ++fills_;
    start_ = offset;
    held_ = 0;
    std::int64_t want = static_cast<std::int64_t>(window_.size());
    if (end_ >= 0) want = std::clamp<std::int64_t>(end_ - offset, 0, want);
    // One byte past the limit at most: enough to see that the file goes on.
    want = std::clamp<std::int64_t>(limit_ + 1 - offset, 0, want);
    while (held_ < static_cast<std::size_t>(want)) {
      const std::int64_t n =
          file_.ReadAt(offset + static_cast<std::int64_t>(held_), window_.data() + held_,
                       static_cast<std::size_t>(want) - held_);
      if (n <= 0) {
        end_ = offset + static_cast<std::int64_t>(held_);
        atEnd_ = n == 0;
        break;
      }
      held_ += static_cast<std::size_t>(n);
    }
    if (offset + static_cast<std::int64_t>(held_) > limit_) {
      pastLimit_ = true;
      end_ = offset;
      held_ = 0;
    }
  }

  platform::File& file_;
  std::vector<std::uint8_t>& window_;
  const std::int64_t limit_;
  std::int64_t start_ = 0;  // file offset of window_[0]
  std::size_t held_ = 0;    // bytes of window_ that hold the file's
  std::int64_t end_ = -1;   // where the bytes end, once a read met it
  bool atEnd_ = false;      // that read found the end of the file
  bool pastLimit_ = false;
  std::uint64_t fills_ = 0;
};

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
  WindowSource source(file, window_, limit);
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

void SearchLookups::BeginCall(const LorvexFile& self) {
  inCall_ = true;
  library_.checked = false;
  conference_.checked = false;
  CheckKeys(self);
  const std::array<std::int16_t, 4> defaults = {self.defaultAccessDownload, self.defaultAccessList,
                                                self.defaultAccessListNew,
                                                self.defaultAccessDownloadNew};
  if (defaults != defaults_) {
    defaults_ = defaults;
    DropOutcomes();
  }
}

void SearchLookups::DropOutcomes() {
  generation_ += kCdromByte + 1;
  if (generation_ == 0) {  // wrapped: no outcome may look valid
    for (Outcome& o : outcomes_) o.tag = 0;
    generation_ = kCdromByte + 1;
  }
}

void SearchLookups::EndCall() {
  inCall_ = false;
  for (Table* table : {&library_, &conference_}) {
    table->checked = false;
    // Only an index of a file that is provably unchanged while its identity holds may serve
    // another call.
    if (!table->trusted) {
      table->loaded = false;
      table->index.Clear();
    }
  }
}

void SearchLookups::CheckKeys(const LorvexFile& self) {
  const int count = std::clamp<int>(self.userKeyCount, 0, kUserKeySlots);
  bool same = keys_.size() == static_cast<std::size_t>(count);
  for (int i = 0; same && i < count; ++i) {
    const char* key = self.userKeys[i] != nullptr ? self.userKeys[i] : "";
    same = keys_[static_cast<std::size_t>(i)] == key;
  }
  if (same) return;
  keys_.clear();
  for (int i = 0; i < count; ++i)
    keys_.emplace_back(self.userKeys[i] != nullptr ? self.userKeys[i] : "");
  for (Table* table : {&library_, &conference_}) {
    std::fill(table->evaluated.begin(), table->evaluated.end(), 0);
  }
  DropOutcomes();
}

void SearchLookups::Prepare(Table& table, const char* path) {
  if (inCall_ && table.checked) return;
  table.checked = true;
  if (mode == LookupMode::kKeep && table.loaded && table.trusted && table.path == path) {
    platform::FileIdentity now;
    if (platform::StatFile(path, &now) && now == table.identity) return;
  }

  table.index.Clear();
  table.access.clear();
  table.evaluated.clear();
  table.loaded = true;
  table.present = false;
  table.tooLarge = false;
  table.trusted = false;
  table.path = path;
  ++table.reads;
  // The moment of the read, taken before the file is opened: any later write stamps the
  // file at or after it.
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  platform::WallClock(&seconds, &nanoseconds);
  platform::File file = platform::File::Open(path, platform::OpenMode::kRead);
  if (!file.IsOpen()) return;  // as a walk that finds the end at once: no records
  if (!file.Identity(&table.identity)) return;
  bool complete = false;
  const bool held =
      table.index.Read(file, table.identity.size, kMaxHeldFile, table.layout, complete);
  file.Close();
  if (!held) {
    table.tooLarge = true;
    return;
  }
  table.present = true;
  table.access.assign(table.index.ruleCount(), {});
  table.evaluated.assign(table.index.ruleCount(), 0);
  // A read that failed or ended early serves this call only, like a walk that met it.
  table.trusted = complete && mode == LookupMode::kKeep &&
                  !platform::IsRacilyClean(table.identity, seconds, nanoseconds);
}

const std::array<std::int16_t, 4>& SearchLookups::Access(Table& table,
                                                         const RecordIndex::Entry& entry,
                                                         const LorvexFile& self) {
  if (!inCall_) CheckKeys(self);
  const std::uint32_t i = entry.rules;
  if (table.evaluated[i] == 0) {
    const std::array<const char*, 4> rules = table.index.Rules(i);
    for (std::size_t k = 0; k < 4; ++k) table.access[i][k] = self.EvaluateAccess(rules[k]);
    table.evaluated[i] = 1;
  }
  return table.access[i];
}

std::uint16_t SearchLookups::FindLibrary(LorvexFile& self) {
  if (mode == LookupMode::kWalk) return self.FindLibrary();
  Prepare(library_, self.libraryDbPath);
  if (library_.tooLarge) return self.FindLibrary();
  const RecordIndex::Entry* e = library_.index.Find(self.fileHeader.libraryId);
  if (e == nullptr) {
    // The walk went to the end and left the last record it read.
    if (const RecordIndex::Entry* last = library_.index.Last()) {
      self.libraryHeader = RecordIndex::Library(*last);
    }
    return 0;
  }
  self.libraryHeader = RecordIndex::Library(*e);
  // The first record with the id decides, CD-ROM or not.
  if (e->isCdrom != 0 && self.optIncludeCdrom == 0) return 0;
  MergeLevel(self.currentResult, Access(library_, *e, self));
  self.currentResult.libraryId = e->id;
  return 1;
}

std::uint16_t SearchLookups::FindConference(LorvexFile& self) {
  if (mode == LookupMode::kWalk) return self.FindConference();
  Prepare(conference_, self.confDbPath);
  if (conference_.tooLarge) return self.FindConference();
  const RecordIndex::Entry* e = conference_.index.Find(self.libraryHeader.conferenceId);
  if (e == nullptr) {
    if (const RecordIndex::Entry* last = conference_.index.Last()) {
      self.conferenceHeader = RecordIndex::Conference(*last);
    }
    return 0;
  }
  self.conferenceHeader = RecordIndex::Conference(*e);
  MergeLevel(self.currentResult, Access(conference_, *e, self));
  self.currentResult.conferenceId = e->id;
  return 1;
}

bool SearchLookups::FindBoth(LorvexFile& self) {
  const auto separately = [&] { return FindLibrary(self) == 1 && FindConference(self) == 1; };
  ResultRecord& r = self.currentResult;
  if (mode == LookupMode::kWalk || !inCall_ || ValuesOf(r) != defaults_) return separately();
  Prepare(library_, self.libraryDbPath);
  if (library_.tooLarge) return separately();
  const std::uint32_t id = self.fileHeader.libraryId;
  // Both files are checked before an outcome is used, as the two lookups check them.
  const auto current = [&] {
    Prepare(conference_, self.confDbPath);
    if (conference_.tooLarge) return false;
    if (library_.reads != outcomeLibraryReads_ || conference_.reads != outcomeConferenceReads_) {
      outcomeLibraryReads_ = library_.reads;
      outcomeConferenceReads_ = conference_.reads;
      DropOutcomes();
    }
    return true;
  };
  const auto apply = [&](const Outcome& o) {
    self.libraryHeader = {.libraryId = id,
                          .conferenceId = o.conferenceId,
                          .isCdrom = static_cast<std::uint8_t>(o.tag & kCdromByte)};
    self.conferenceHeader = {.conferenceId = o.conferenceId};
    SetValues(r, o.access);
    r.libraryId = id;
    r.conferenceId = o.conferenceId;
    return true;
  };
  // A library left out for its CD-ROM is looked up as FindLibrary does.
  const auto held = [&] {
    return id < outcomes_.size() && (outcomes_[id].tag & ~kCdromByte) == generation_ &&
           ((outcomes_[id].tag & kCdromByte) == 0 || self.optIncludeCdrom != 0);
  };
  // Asked again after the check: a file read again drops every outcome.
  if (held() && current() && held()) return apply(outcomes_[id]);

  const RecordIndex::Entry* e = library_.index.Find(id);
  // A missing library and one left out for its CD-ROM end the lookups in FindLibrary.
  if (e == nullptr || (e->isCdrom != 0 && self.optIncludeCdrom == 0)) return separately();
  if (!current()) return separately();
  const RecordIndex::Entry* c = conference_.index.Find(e->conferenceId);
  // A conference that is missing: FindConference leaves the walk's last record.
  if (c == nullptr) return separately();
  Outcome o;
  o.tag = generation_ | e->isCdrom;
  o.conferenceId = c->id;
  o.access = ValuesOf(r);
  MergeLevel(o.access, Access(library_, *e, self));
  MergeLevel(o.access, Access(conference_, *c, self));
  const std::size_t room = library_.index.size() * kOutcomesPerLibrary + kMoreOutcomes;
  if (id < room) {
    if (id >= outcomes_.size())
      outcomes_.resize(std::min<std::size_t>(room, std::size_t{id} * 2 + 1));
    outcomes_[id] = o;
  }
  return apply(o);
}

}  // namespace filedb
