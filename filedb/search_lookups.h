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
// serves only the call that read it. The access values of each record's expressions are
// worked out once, for the user's keys, and again when the keys change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filedb/records.h"
#include "platform/files.h"

class LorvexFile;

namespace filedb {

enum class LookupMode {
  kKeep,     // an index per file, kept between calls while the file is unchanged
  kPerCall,  // an index per file, read again in every call that needs it
  kWalk,     // one walk of each file per lookup (FindLibrary and FindConference)
};

// The records of one library.hgd or conf.hgd as a walk of it finds them.
class RecordIndex {
 public:
  struct Entry {
    std::uint32_t id = 0;
    // The fixed part (library: conference and CD-ROM byte).
    LibraryRecordHeader library;
    ConferenceRecordHeader conference;
    // Offsets in the file's bytes of the four expressions a lookup merges, in the order
    // download, list, list of new uploads, download of new uploads.
    std::array<std::uint32_t, 4> expressions{};
  };

  // The bytes of a whole file of `layout` (library or conference), to be filled, then
  // indexed by Build. Kept between builds, so that a file read again reuses the room.
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  void Build(const DbLayout& layout);
  // No records (the bytes' room is kept).
  void Clear();

  // The first record of `id`, or null.
  const Entry* Find(std::uint32_t id) const;
  // The last record of the walk, or null when it read none.
  const Entry* Last() const { return hasLast_ ? &last_ : nullptr; }
  // The place of an entry that Find returned, counted from 0 in file order.
  std::size_t IndexOf(const Entry* entry) const {
    return static_cast<std::size_t>(entry - entries_.data());
  }
  // The expression at an offset of Entry::expressions.
  const char* Text(std::uint32_t offset) const {
    return reinterpret_cast<const char*>(bytes_.data() + offset);
  }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<Entry> entries_;  // first record of each id, in file order
  Entry last_;                  // the last record walked
  bool hasLast_ = false;
  std::vector<std::uint32_t> slots_;  // open addressing: entry index + 1, 0 empty

  void Insert(const Entry& entry);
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

  // How often each file was read into an index (for tests and benchmarks).
  std::uint64_t libraryReads() const { return library_.reads; }
  std::uint64_t conferenceReads() const { return conference_.reads; }

  // Files larger than this are walked rather than held.
  static constexpr std::int64_t kMaxHeldFile = 16 * 1024 * 1024;

 private:
  struct Table {
    RecordIndex index;
    std::string path;  // the DOS path it was read from
    platform::FileIdentity identity;
    bool loaded = false;   // index holds the file as read from path (or its absence)
    bool present = false;  // the file could be opened and read
    bool tooLarge = false;
    bool trusted = false;  // may serve later calls while its identity holds
    bool checked = false;  // checked in this call
    // Access values of the entries' expressions for `keys`, per entry.
    std::vector<std::array<std::int16_t, 4>> access;
    std::vector<std::uint8_t> evaluated;
    std::uint64_t reads = 0;
  };

  void Prepare(Table& table, const char* path, const DbLayout& layout);
  const std::array<std::int16_t, 4>& Access(Table& table, const RecordIndex::Entry& entry,
                                            const LorvexFile& self);
  void CheckKeys(const LorvexFile& self);

  Table library_;
  Table conference_;
  std::vector<std::string> keys_;  // the keys the access values were worked out for
  bool inCall_ = false;
};

}  // namespace filedb
