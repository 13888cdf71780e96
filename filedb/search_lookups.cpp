// The lookups of a search from an index of library.hgd and conf.hgd.
#include "filedb/search_lookups.h"

#include <algorithm>
#include <bit>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "search/lorvex_file.h"

namespace filedb {
namespace {

std::size_t Slot(std::uint32_t id, std::size_t mask) {
  return static_cast<std::size_t>((id * 0x9E3779B1u) >> 7) & mask;
}

void Merge(std::int16_t& value, std::int16_t v) {
  if (value != kAccessGranted) value = MergeAccess(value, v);
}

// Merges one level's four evaluated rules (download, list, new-upload list, new-upload
// download) into the result, in that order.
void MergeLevel(ResultRecord& r, const std::array<std::int16_t, 4>& v) {
  Merge(r.accessDownload, v[0]);
  Merge(r.accessList, v[1]);
  Merge(r.accessListNew, v[2]);
  Merge(r.accessDownloadNew, v[3]);
}

// The whole file into `bytes`, read from its start to its end; cut where a read fails (a
// walk would find the end of the file there). False, and nothing more read, for a file
// past the limit. Sets complete when the reads ended at the end of a file of exactly
// sizeHint bytes: only such bytes stand for the file beyond this call.
bool ReadWhole(platform::File& file, std::int64_t sizeHint, std::vector<std::uint8_t>& bytes,
               bool& complete) {
  complete = false;
  if (sizeHint > SearchLookups::kMaxHeldFile) return false;
  // One byte more than the size found, so that a file that grew is seen to go on.
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0)) + 1);
  std::size_t held = 0;
  for (;;) {
    if (held == bytes.size()) {
      if (bytes.size() > static_cast<std::size_t>(SearchLookups::kMaxHeldFile)) return false;
      bytes.resize(bytes.size() * 2);
    }
    const std::int64_t n =
        file.ReadAt(static_cast<std::int64_t>(held), bytes.data() + held, bytes.size() - held);
    if (n <= 0) {
      complete = n == 0 && static_cast<std::int64_t>(held) == sizeHint;
      break;
    }
    held += static_cast<std::size_t>(n);
  }
  bytes.resize(held);
  return true;
}

}  // namespace

void RecordIndex::Clear() {
  entries_.clear();
  slots_.clear();
  hasLast_ = false;
}

void RecordIndex::Insert(const Entry& e) {
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    // Half full at most: rehash into twice the slots.
    slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t slot = Slot(entries_[i].id, mask);
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = Slot(e.id, mask);
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (entries_[slots_[slot] - 1].id == e.id) return;  // a later record of an id found before
  }
  entries_.push_back(e);
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
}

void RecordIndex::Build(const DbLayout& layout) {
  entries_.clear();
  hasLast_ = false;
  // Room for about as many records as a file of short records holds.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(16, bytes_.size() / 32)), 0);
  const bool library = layout.fixedSize == LibraryRecordHeader::kSize;
  SpanSource source(bytes_);
  BlockWalk walk(layout, source);
  walk.StartBlock(0);
  const Expression order[] = {Expression::kDownload, Expression::kList, Expression::kListNew,
                              Expression::kDownloadNew};
  for (WalkEvent ev = walk.NextInFile(); ev.kind == WalkEvent::Kind::kRecord;
       ev = walk.NextInFile()) {
    Entry& e = last_;
    auto at = [&](std::size_t string) {
      // Within the bytes held, which are fewer than kMaxHeldFile.
      return static_cast<std::uint32_t>(ev.offset() +
                                        static_cast<std::int64_t>(ev.strings.offset[string]));
    };
    if (library) {
      e.library = LibraryRecordHeader::Decode(ev.bytes.first<LibraryRecordHeader::kSize>());
      e.id = e.library.libraryId;
      for (std::size_t k = 0; k < 4; ++k) e.expressions[k] = at(LibraryString(order[k]));
    } else {
      e.conference =
          ConferenceRecordHeader::Decode(ev.bytes.first<ConferenceRecordHeader::kSize>());
      e.id = e.conference.conferenceId;
      for (std::size_t k = 0; k < 4; ++k) e.expressions[k] = at(ConferenceString(order[k]));
    }
    hasLast_ = true;
    Insert(e);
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

void SearchLookups::BeginCall(const LorvexFile& self) {
  inCall_ = true;
  library_.checked = false;
  conference_.checked = false;
  CheckKeys(self);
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
}

void SearchLookups::Prepare(Table& table, const char* path, const DbLayout& layout) {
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
  const bool held = ReadWhole(file, table.identity.size, table.index.bytes(), complete);
  file.Close();
  if (!held) {
    table.index.Clear();
    table.tooLarge = true;
    return;
  }
  table.index.Build(layout);
  table.present = true;
  table.access.assign(table.index.size(), {});
  table.evaluated.assign(table.index.size(), 0);
  // A read that failed or ended early serves this call only, like a walk that met it.
  table.trusted = complete && mode == LookupMode::kKeep &&
                  !platform::IsRacilyClean(table.identity, seconds, nanoseconds);
}

const std::array<std::int16_t, 4>& SearchLookups::Access(Table& table,
                                                         const RecordIndex::Entry& entry,
                                                         const LorvexFile& self) {
  if (!inCall_) CheckKeys(self);
  const std::size_t i = table.index.IndexOf(&entry);
  if (table.evaluated[i] == 0) {
    for (std::size_t k = 0; k < 4; ++k) {
      table.access[i][k] = self.EvaluateAccess(table.index.Text(entry.expressions[k]));
    }
    table.evaluated[i] = 1;
  }
  return table.access[i];
}

std::uint16_t SearchLookups::FindLibrary(LorvexFile& self) {
  if (mode == LookupMode::kWalk) return self.FindLibrary();
  Prepare(library_, self.libraryDbPath, kLibraryLayout);
  if (library_.tooLarge) return self.FindLibrary();
  const RecordIndex::Entry* e = library_.index.Find(self.fileHeader.libraryId);
  if (e == nullptr) {
    // The walk went to the end and left the last record it read.
    if (const RecordIndex::Entry* last = library_.index.Last()) self.libraryHeader = last->library;
    return 0;
  }
  self.libraryHeader = e->library;
  // The first record with the id decides, CD-ROM or not.
  if (e->library.isCdrom != 0 && self.optIncludeCdrom == 0) return 0;
  MergeLevel(self.currentResult, Access(library_, *e, self));
  self.currentResult.libraryId = e->library.libraryId;
  return 1;
}

std::uint16_t SearchLookups::FindConference(LorvexFile& self) {
  if (mode == LookupMode::kWalk) return self.FindConference();
  Prepare(conference_, self.confDbPath, kConferenceLayout);
  if (conference_.tooLarge) return self.FindConference();
  const RecordIndex::Entry* e = conference_.index.Find(self.libraryHeader.conferenceId);
  if (e == nullptr) {
    if (const RecordIndex::Entry* last = conference_.index.Last()) {
      self.conferenceHeader = last->conference;
    }
    return 0;
  }
  self.conferenceHeader = e->conference;
  MergeLevel(self.currentResult, Access(conference_, *e, self));
  self.currentResult.conferenceId = e->conference.conferenceId;
  return 1;
}

}  // namespace filedb
