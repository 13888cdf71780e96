// The caching policy of the search's lookups: which index serves a call, when it is read
// again, and the outcomes kept per library.
#include "filedb/search_lookups.h"

#include <algorithm>

namespace filedb {

void SearchLookups::BeginCall(const LookupQuery& /*query*/) {
  inCall_ = true;
  settled_ = false;
  library_.checked = false;
  conference_.checked = false;
}

void SearchLookups::Settle(const LookupQuery& query) {
  if (inCall_ && settled_) return;
  settled_ = inCall_;
  CheckKeys(query.keys);
  if (query.defaults != defaults_) {
    defaults_ = query.defaults;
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
    if (table->loaded && !table->trusted) {
      table->loaded = false;
      table->index.Clear();
    }
  }
}

void SearchLookups::CheckKeys(std::span<const char* const> keys) {
  const auto text = [](const char* key) { return key != nullptr ? key : ""; };
  bool same = keys_.size() == keys.size();
  for (std::size_t i = 0; same && i < keys.size(); ++i) same = keys_[i] == text(keys[i]);
  if (same) return;
  keys_.clear();
  for (const char* key : keys) keys_.emplace_back(text(key));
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

const AccessValues& SearchLookups::Access(Table& table, const RecordIndex::Entry& entry,
                                          const LookupQuery& query) {
  const std::uint32_t i = entry.rules;
  if (table.evaluated[i] == 0) {
    const std::array<const char*, 4> rules = table.index.Rules(i);
    for (std::size_t k = 0; k < 4; ++k)
      table.access[i].At(k) = EvaluateAccessExpression(rules[k], query.keys);
    table.evaluated[i] = 1;
  }
  return table.access[i];
}

std::uint16_t SearchLookups::FindLibrary(const LookupQuery& query, LookupFields& fields) {
  Settle(query);
  if (mode == LookupMode::kWalk) return WalkLibrary(query, fields);
  Prepare(library_, query.libraryPath);
  if (library_.tooLarge) return WalkLibrary(query, fields);
  const RecordIndex::Entry* e = library_.index.Find(fields.libraryId);
  if (e == nullptr) {
    // The walk went to the end and left the last record it read.
    if (const RecordIndex::Entry* last = library_.index.Last()) {
      fields.library = RecordIndex::Library(*last);
    }
    return 0;
  }
  fields.library = RecordIndex::Library(*e);
  // The first record with the id decides, CD-ROM or not.
  if (e->isCdrom != 0 && !query.includeCdrom) return 0;
  MergeAccessValues(fields.access, Access(library_, *e, query));
  fields.resultLibraryId = e->id;
  return 1;
}

std::uint16_t SearchLookups::FindConference(const LookupQuery& query, LookupFields& fields) {
  Settle(query);
  if (mode == LookupMode::kWalk) return WalkConference(query, fields);
  Prepare(conference_, query.conferencePath);
  if (conference_.tooLarge) return WalkConference(query, fields);
  const RecordIndex::Entry* e = conference_.index.Find(fields.library.conferenceId);
  if (e == nullptr) {
    if (const RecordIndex::Entry* last = conference_.index.Last()) {
      fields.conference = RecordIndex::Conference(*last);
    }
    return 0;
  }
  fields.conference = RecordIndex::Conference(*e);
  MergeAccessValues(fields.access, Access(conference_, *e, query));
  fields.resultConferenceId = e->id;
  return 1;
}

bool SearchLookups::FindBoth(const LookupQuery& query, LookupFields& fields) {
  Settle(query);
  const auto separately = [&] {
    return FindLibrary(query, fields) == 1 && FindConference(query, fields) == 1;
  };
  if (mode == LookupMode::kWalk || !inCall_ || fields.access != defaults_) return separately();
  Prepare(library_, query.libraryPath);
  if (library_.tooLarge) return separately();
  const std::uint32_t id = fields.libraryId;
  // Both files are checked before an outcome is used, as the two lookups check them.
  const auto current = [&] {
    Prepare(conference_, query.conferencePath);
    if (conference_.tooLarge) return false;
    if (library_.reads != outcomeLibraryReads_ || conference_.reads != outcomeConferenceReads_) {
      outcomeLibraryReads_ = library_.reads;
      outcomeConferenceReads_ = conference_.reads;
      DropOutcomes();
    }
    return true;
  };
  const auto apply = [&](const Outcome& o) {
    fields.library = {.libraryId = id,
                      .conferenceId = o.conferenceId,
                      .isCdrom = static_cast<std::uint8_t>(o.tag & kCdromByte)};
    fields.conference = {.conferenceId = o.conferenceId};
    fields.access = o.access;
    fields.resultLibraryId = id;
    fields.resultConferenceId = o.conferenceId;
    return true;
  };
  // A library left out for its CD-ROM is looked up as FindLibrary does.
  const auto held = [&] {
    return id < outcomes_.size() && (outcomes_[id].tag & ~kCdromByte) == generation_ &&
           ((outcomes_[id].tag & kCdromByte) == 0 || query.includeCdrom);
  };
  // Asked again after the check: a file read again drops every outcome.
  if (held() && current() && held()) return apply(outcomes_[id]);

  const RecordIndex::Entry* e = library_.index.Find(id);
  // A missing library and one left out for its CD-ROM end the lookups in FindLibrary.
  if (e == nullptr || (e->isCdrom != 0 && !query.includeCdrom)) return separately();
  if (!current()) return separately();
  const RecordIndex::Entry* c = conference_.index.Find(e->conferenceId);
  // A conference that is missing: FindConference leaves the walk's last record.
  if (c == nullptr) return separately();
  Outcome o;
  o.tag = generation_ | e->isCdrom;
  o.conferenceId = c->id;
  o.access = fields.access;
  MergeAccessValues(o.access, Access(library_, *e, query));
  MergeAccessValues(o.access, Access(conference_, *c, query));
  const std::size_t room = library_.index.size() * kOutcomesPerLibrary + kMoreOutcomes;
  if (id < room) {
    if (id >= outcomes_.size())
      outcomes_.resize(std::min<std::size_t>(room, std::size_t{id} * 2 + 1));
    outcomes_[id] = o;
  }
  return apply(o);
}

}  // namespace filedb
