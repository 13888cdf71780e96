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

#include "filedb/records.h"
#include "platform/files.h"

class LorvexFile;

namespace filedb {

struct WalkEvent;

enum class LookupMode {
  kKeep,     // an index per file, kept between calls while the file is unchanged
  kPerCall,  // an index per file, read again in every call that needs it
  kWalk,     // one walk of each file per lookup (FindLibrary and FindConference)
};

// The records of one library.hgd or conf.hgd as a walk of it finds them.
//
// The file is read through a window of a few blocks and only what lookups use is kept: the
// fixed part of each record, and its expressions once per distinct set of them (libraries
// mostly share a handful of rules). So a large file costs little memory, and its
// access values are worked out once per set of rules rather than once per record.
class RecordIndex {
 public:
  // Twelve bytes: an index holds one for every record of the file.
  struct Entry {
    std::uint32_t id = 0;
    std::uint32_t conferenceId = 0;  // of a library record
    std::uint32_t rules : 24 = 0;    // its expressions, an index for Rules
    std::uint32_t isCdrom : 8 = 0;   // the byte of a library record
  };
  // The largest file read; its records and sets of expressions fit the entries' fields.
  static constexpr std::int64_t kMaxFile = 16 * 1024 * 1024;
  static constexpr std::uint32_t kMaxRuleSets = 1u << 24;
  // Each block's records take at least their length word and the smallest length each.
  static_assert((kMaxFile / kBlockSize + 1) * (kBlockSize / (2 + kConferenceLayout.minLength) + 1) <
                kMaxRuleSets);

  // Reads the whole of `file` (open, sizeHint bytes long when it was opened) as a file of
  // `layout` and indexes its records, in place of any held before. The bytes end where a
  // read fails, as a walk of the file would find its end there. False, with no records, for
  // a file of more than `limit` bytes (at most kMaxFile). Sets complete when the reads ended at the
  // end of a file of exactly sizeHint bytes: only such an index stands for the file beyond this
  // call.
  bool Read(platform::File& file, std::int64_t sizeHint, std::int64_t limit, const DbLayout& layout,
            bool& complete);
  // No records (the room is kept for the next read).
  void Clear();

  // The first record of `id`, or null.
  const Entry* Find(std::uint32_t id) const;
  // How many records were walked.
  std::size_t size() const { return entries_.size(); }
  // The last record of the walk, or null when it read none.
  const Entry* Last() const { return entries_.empty() ? nullptr : &entries_.back(); }
  // The fixed part of an entry's record.
  static LibraryRecordHeader Library(const Entry& e) {
    return {.libraryId = e.id,
            .conferenceId = e.conferenceId,
            .isCdrom = static_cast<std::uint8_t>(e.isCdrom)};
  }
  static ConferenceRecordHeader Conference(const Entry& e) { return {.conferenceId = e.id}; }

  // The distinct sets of expressions, numbered from 0 in the order first met.
  std::size_t ruleCount() const { return ruleEnds_.size(); }
  // The expressions of set `rules`, NUL-terminated, in the order download, list, list of
  // new uploads, download of new uploads.
  std::array<const char*, 4> Rules(std::uint32_t rules) const;

 private:
  std::vector<Entry> entries_;        // every record walked, in file order
  std::vector<std::uint32_t> slots_;  // open addressing: index + 1 of an id's first entry
  // The sets of expressions, one after another: the five of a record with their NULs.
  std::vector<std::uint8_t> pool_;
  std::vector<std::uint32_t> ruleEnds_;   // where each set ends in pool_
  std::vector<std::uint32_t> ruleSlots_;  // open addressing: set + 1, by its text
  std::vector<std::uint8_t> window_;      // the bytes of the file being read

  // Indexes a record of the walk.
  void Add(const WalkEvent& ev, bool library);
  // The number of a record's set of expressions, the five NUL-terminated in their order.
  std::uint32_t InternRules(std::span<const std::uint8_t> rules);
  void IndexIds();
};

class SearchLookups {
 public:
  LookupMode mode = LookupMode::kKeep;

  // Bracket one host call of the search: the files are checked (and read) at most once
  // between them.
  void BeginCall(const LorvexFile& self);
  void EndCall();

  // FindLibrary and FindConference, with the same results and the same effect on the
  // object's fields, from the index (or by the walk in kWalk mode, and for a file too large
  // to hold).
  std::uint16_t FindLibrary(LorvexFile& self);
  std::uint16_t FindConference(LorvexFile& self);
  // FindLibrary(self) == 1 && FindConference(self) == 1, with the same effect on the
  // object's fields: the lookups of a record the search tests. The outcome of a library
  // whose lookups both find their record is kept while the two indexes, the keys and the
  // default access values stay.
  bool FindBoth(LorvexFile& self);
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
    std::vector<std::array<std::int16_t, 4>> access;
    std::vector<std::uint8_t> evaluated;
    std::uint64_t reads = 0;
  };

  // What the lookups of a library give when both find their record, for result access
  // values that start at the defaults (as the search sets them). Sixteen bytes, held by
  // library id: a lookup that finds it valid reads one of them and nothing else.
  struct Outcome {
    std::uint32_t tag = 0;                 // generation_, and the library's CD-ROM byte below it
    std::uint32_t conferenceId = 0;        // of the library, found in conf.hgd
    std::array<std::int16_t, 4> access{};  // download, list, list new, download new
  };
  static constexpr std::uint32_t kCdromByte = 0xFF;
  // Ids up to this many times the libraries (and a few more) are held; the rest are looked
  // up each time.
  static constexpr std::size_t kOutcomesPerLibrary = 2;
  static constexpr std::size_t kMoreOutcomes = 256;

  void Prepare(Table& table, const char* path);
  // Every outcome worked out so far is stale.
  void DropOutcomes();
  const std::array<std::int16_t, 4>& Access(Table& table, const RecordIndex::Entry& entry,
                                            const LorvexFile& self);
  void CheckKeys(const LorvexFile& self);

  Table library_{kLibraryLayout};
  Table conference_{kConferenceLayout};
  std::vector<std::string> keys_;  // the keys the access values were worked out for
  bool inCall_ = false;
  // By library id; worked out from the indexes of these reads, for the keys and default
  // access values of generation_ (a multiple of 256, never 0).
  std::vector<Outcome> outcomes_;
  std::uint32_t generation_ = kCdromByte + 1;
  std::uint64_t outcomeLibraryReads_ = 0;
  std::uint64_t outcomeConferenceReads_ = 0;
  std::array<std::int16_t, 4> defaults_{};
};

}  // namespace filedb
