// The records of library.hgd or conf.hgd as a walk of the file finds them, indexed by id.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "filedb/records.h"
#include "platform/files.h"

namespace filedb {

struct WalkEvent;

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
  // The same for a record of ForEachHeld: its bytes and the places of its strings' NULs.
  void AddHeld(std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> nulAt,
               bool library);
  // The number of a record's set of expressions, the five NUL-terminated in their order.
  std::uint32_t InternRules(std::span<const std::uint8_t> rules);
  void IndexIds();
};

}  // namespace filedb
