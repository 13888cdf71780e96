// The library and conference lookups of a search, served from an index of library.hgd and
// conf.hgd instead of one walk of each file per record.
//
// An index holds what a walk of the file finds: for each id the first record that carries
// it (the only one a walk ever sees), and the last record the walk reads (what a lookup of a
// missing id leaves behind). A lookup from it gives exactly what the walk would give, as
// long as the file has not changed since it was read. Within one host call the files are
// read at most once each, opened and closed within the call.
//
// Between calls an index is kept only while its file is provably unchanged: its identity
// (device, inode, size, modification and change times to the nanosecond) is checked on
// every call, and an index read from a racily clean file (changed less than two seconds
// before it was read, when a same-size rewrite could keep every field of the identity)
// serves only the call that read it. The access values of each set of expressions are
// worked out once, for the user's keys, and again when the keys change.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "filedb/access.h"
#include "filedb/lookup_walk.h"
#include "filedb/record_index.h"
#include "platform/files.h"

namespace filedb {

enum class LookupMode {
  kKeep,     // an index per file, kept between calls while the file is unchanged
  kPerCall,  // an index per file, read again in every call that needs it
  kWalk,     // one walk of each file per lookup (WalkLibrary and WalkConference)
};

class SearchLookups {
 public:
  LookupMode mode = LookupMode::kKeep;

  // Bracket one host call of the search: the files are checked (and read) at most once
  // between them, and the query's keys and defaults stand for the whole call.
  void BeginCall(const LookupQuery& query);
  void EndCall();

  // WalkLibrary and WalkConference, with the same results and the same effect on `fields`,
  // from the index (or by the walk in kWalk mode, and for a file too large to hold).
  std::uint16_t FindLibrary(const LookupQuery& query, LookupFields& fields);
  std::uint16_t FindConference(const LookupQuery& query, LookupFields& fields);
  // FindLibrary(...) == 1 && FindConference(...) == 1, with the same effect on `fields`: the
  // lookups of a record the search tests. The outcome of a library whose lookups both find
  // their record is kept while the two indexes, the keys and the default access values stay.
  bool FindBoth(const LookupQuery& query, LookupFields& fields);
  // Asks the processor for what FindBoth will read first for a library, ahead of the tests
  // that come before the lookups.
  void Prefetch(std::uint32_t libraryId) const {
    if (libraryId < outcomes_.size()) __builtin_prefetch(&outcomes_[libraryId]);
  }

  // How often each file was read into an index (for tests and benchmarks).
  std::uint64_t libraryReads() const { return library_.reads; }
  std::uint64_t conferenceReads() const { return conference_.reads; }

  // Files larger than this are walked rather than indexed.
  static constexpr std::int64_t kMaxHeldFile = RecordIndex::kMaxFile;

 private:
  struct Table {
    explicit Table(const DbLayout& l) : layout(l) {}
    const DbLayout& layout;  // of library.hgd or conf.hgd
    RecordIndex index;
    std::string path;  // the DOS path it was read from
    platform::FileIdentity identity;
    bool loaded = false;   // index holds the file as read from path (or its absence)
    bool present = false;  // the file could be opened and read
    bool tooLarge = false;
    bool trusted = false;  // may serve later calls while its identity holds
    bool checked = false;  // checked in this call
    // Access values of the index's sets of expressions for `keys`, per set.
    std::vector<AccessValues> access;
    std::vector<std::uint8_t> evaluated;
    std::uint64_t reads = 0;
  };

  // What the lookups of a library give when both find their record, for result access
  // values that start at the defaults (as the search sets them). Sixteen bytes, held by
  // library id: a lookup that finds it valid reads one of them and nothing else.
  struct Outcome {
    std::uint32_t tag = 0;           // generation_, and the library's CD-ROM byte below it
    std::uint32_t conferenceId = 0;  // of the library, found in conf.hgd
    AccessValues access{};
  };
  static constexpr std::uint32_t kCdromByte = 0xFF;
  // Ids up to this many times the libraries (and a few more) are held; the rest are looked
  // up each time.
  static constexpr std::size_t kOutcomesPerLibrary = 2;
  static constexpr std::size_t kMoreOutcomes = 256;

  void Prepare(Table& table, const char* path);
  // Every outcome worked out so far is stale.
  void DropOutcomes();
  const AccessValues& Access(Table& table, const RecordIndex::Entry& entry,
                             const LookupQuery& query);
  void CheckKeys(std::span<const char* const> keys);
  // The keys and default access values of the query, checked at the first lookup of a call
  // (at every lookup outside one): a step that looks nothing up spends nothing on them.
  void Settle(const LookupQuery& query);

  Table library_{kLibraryLayout};
  Table conference_{kConferenceLayout};
  std::vector<std::string> keys_;  // the keys the access values were worked out for
  bool inCall_ = false;
  bool settled_ = false;  // Settle ran in this call
  // By library id; worked out from the indexes of these reads, for the keys and default
  // access values of generation_ (a multiple of 256, never 0).
  std::vector<Outcome> outcomes_;
  std::uint32_t generation_ = kCdromByte + 1;
  std::uint64_t outcomeLibraryReads_ = 0;
  std::uint64_t outcomeConferenceReads_ = 0;
  AccessValues defaults_{};
};

}  // namespace filedb
