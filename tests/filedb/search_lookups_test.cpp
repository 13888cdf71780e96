// The lookup index against a walk of the same file: the first record of each id, the last
// record walked and each record's expressions, for files many times larger than the window
// the index reads them through, with records that cross the window's end, damaged blocks,
// reads that fail or come in pieces, and files past the size limit.
#include "filedb/search_lookups.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filedb/block_walk.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"

namespace {

namespace fs = std::filesystem;
using filedb::DbLayout;
using filedb::Expression;
using filedb::RecordIndex;

// What a walk finds of one record.
struct Walked {
  std::uint32_t id = 0;
  std::uint32_t conferenceId = 0;
  std::uint8_t isCdrom = 0;
  std::array<std::string, 4> rules;  // download, list, list of new uploads, new downloads
};

std::vector<Walked> Walk(const std::string& path, const DbLayout& layout) {
  const bool library = &layout == &filedb::kLibraryLayout;
  platform::File file = platform::File::Open(path.c_str(), platform::OpenMode::kRead);
  filedb::FileSource source(file);
  filedb::BlockWalk walk(layout, source);
  walk.StartBlock(0);
  std::vector<Walked> out;
  for (auto ev = walk.NextInFile(); ev.kind == filedb::WalkEvent::Kind::kRecord;
       ev = walk.NextInFile()) {
    Walked w;
    if (library) {
      const auto h = LibraryRecordHeader::Decode(ev.bytes.first<LibraryRecordHeader::kSize>());
      w = {.id = h.libraryId, .conferenceId = h.conferenceId, .isCdrom = h.isCdrom, .rules = {}};
    } else {
      w.id = ConferenceRecordHeader::Decode(ev.bytes.first<ConferenceRecordHeader::kSize>())
                 .conferenceId;
    }
    const Expression order[] = {Expression::kDownload, Expression::kList, Expression::kListNew,
                                Expression::kDownloadNew};
    for (std::size_t k = 0; k < 4; ++k) {
      w.rules[k] =
          ev.String(library ? filedb::LibraryString(order[k]) : filedb::ConferenceString(order[k]));
    }
    out.push_back(w);
  }
  return out;
}

// Reads that fail from the `failFrom`-th on, and return at most `piece` bytes before.
struct ReadFaults : platform::FileFaults {
  bool FailOpen(std::string_view, platform::OpenMode) override { return false; }
  std::int64_t LimitRead(std::size_t size) override {
    if (++reads >= failFrom) return -1;
    return static_cast<std::int64_t>(std::min(size, piece));
  }
  std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
  bool FailDelete(std::string_view) override { return false; }
  int reads = 0;
  int failFrom = INT32_MAX;
  std::size_t piece = SIZE_MAX;
};

class RecordIndexTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetFileFaults(nullptr); }

  // Reads the file at `path` into `index` as the lookups do; false when it is refused.
  static bool Read(RecordIndex& index, const std::string& path, const DbLayout& layout,
                   bool& complete, std::int64_t sizeDelta = 0,
                   std::int64_t limit = filedb::SearchLookups::kMaxHeldFile) {
    platform::File file = platform::File::Open(path.c_str(), platform::OpenMode::kRead);
    platform::FileIdentity identity;
    EXPECT_TRUE(file.Identity(&identity));
    return index.Read(file, identity.size + sizeDelta, limit, layout, complete);
  }

  // The index gives, for every id, the first record the walk finds with it, and the walk's
  // last record.
  static void ExpectAsWalked(const RecordIndex& index, const std::vector<Walked>& walked,
                             std::uint32_t maxId) {
    std::map<std::uint32_t, const Walked*> first;
    for (const Walked& w : walked) first.emplace(w.id, &w);
    for (std::uint32_t id = 0; id <= maxId; ++id) {
      const RecordIndex::Entry* e = index.Find(id);
      const auto it = first.find(id);
      if (it == first.end()) {
        EXPECT_EQ(e, nullptr) << "id " << id;
        continue;
      }
      ASSERT_NE(e, nullptr) << "id " << id;
      const Walked& w = *it->second;
      EXPECT_EQ(e->conferenceId, w.conferenceId) << "id " << id;
      EXPECT_EQ(e->isCdrom, w.isCdrom) << "id " << id;
      const std::array<const char*, 4> rules = index.Rules(e->rules);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(rules[k], w.rules[k]) << "id " << id;
    }
    if (walked.empty()) {
      EXPECT_EQ(index.Last(), nullptr);
    } else {
      ASSERT_NE(index.Last(), nullptr);
      EXPECT_EQ(index.Last()->id, walked.back().id);
      EXPECT_EQ(index.Last()->conferenceId, walked.back().conferenceId);
    }
  }

  testutil::TempDir dir_;
};

// A record of `length` bytes, its name grown to fill it.
std::vector<std::uint8_t> LibraryOfLength(hgd::LibraryEntry e, std::size_t length) {
  e.name.clear();
  const std::size_t bare = hgd::EncodeLibrary(e).size();
  e.name.assign(length > bare ? length - bare : 0, 'n');
  return hgd::EncodeLibrary(e);
}

// About thirty blocks of libraries: short records, blocks of one long record each, records
// at the largest position with the largest length (past their block's end), a record whose
// last string has no end (its block ends there), a length word out of range, ids entered
// again later, and a file that ends inside its last record.
std::vector<std::uint8_t> LibraryFile(std::uint32_t& maxId) {
  const char* rules[] = {"", "SYSOP", "PAID VIP", "NEWUSER", "PAID,VIP,SYSOP"};
  auto entry = [&](std::uint32_t id) {
    return hgd::LibraryEntry{.libraryId = id,
                             .conferenceId = id % 7,
                             .flags = static_cast<std::uint8_t>(id),
                             .isCdrom = id % 5 == 0,
                             .name = "Library " + std::to_string(id),
                             .path = "C:\\FILES\\LIB" + std::to_string(id),
                             .access = {.download = rules[id % 5],
                                        .upload = "UPLOAD",
                                        .list = rules[(id / 5) % 5],
                                        .listNew = rules[(id / 25) % 5],
                                        .downloadNew = rules[(id / 3) % 5]}};
  };
  hgd::DbImage image(filedb::kLibraryLayout);
  std::uint32_t id = 1;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 120; ++i) image.Add(hgd::EncodeLibrary(entry(id++)));
    image.EndBlock();
    // Blocks of one long record each, so that records cross the ends of the reads.
    for (int i = 0; i < 3; ++i) image.Add(LibraryOfLength(entry(id++), 3000 + 300 * i));
    image.EndBlock();
    // A record that brings the next to the largest position; there one of the largest
    // length, which runs past the block's end into the next block.
    image.Put(LibraryOfLength(entry(id++), 4077 - 2 - image.position()));
    image.Put(LibraryOfLength(entry(id++), 4077));
    image.EndBlock();
    image.EndBlock();
    auto broken = hgd::EncodeLibrary(entry(id++));
    hgd::UnterminateLastString(broken, filedb::kLibraryLayout);
    image.Add(hgd::EncodeLibrary(entry(id++)));
    image.Put(broken);
    image.Add(hgd::EncodeLibrary(entry(id++)));  // unseen: its block ended at the damage
    image.EndBlock();
    image.LengthWord(3).EndBlock();  // below the smallest length
    // Ids entered before, with other values: the first record decides.
    hgd::LibraryEntry again = entry(7 + 100 * static_cast<std::uint32_t>(round));
    again.conferenceId = 99;
    again.access.list = "AGAIN";
    image.Add(hgd::EncodeLibrary(again));
  }
  image.Add(hgd::EncodeLibrary(entry(id++)));
  image.Add(hgd::EncodeLibrary(entry(id++)));
  image.Truncate(image.size() - 3);  // the file ends inside the last record
  maxId = id + 2;
  return image.bytes();
}

std::string WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(hgd::WriteBytes(path.string(), bytes), "");
  return path.string();
}

TEST_F(RecordIndexTest, FindsWhatAWalkFindsInALibraryFileOfManyWindows) {
  std::uint32_t maxId = 0;
  const std::vector<std::uint8_t> bytes = LibraryFile(maxId);
  ASSERT_GT(bytes.size(), 100'000u);
  const std::string path = WriteFile(dir_.path() / "library.hgd", bytes);
  const std::vector<Walked> walked = Walk(path, filedb::kLibraryLayout);

  // The same through reads that come in pieces of 1000 bytes.
  ReadFaults faults;
  for (std::size_t piece : {SIZE_MAX, std::size_t{1000}}) {
    faults.piece = piece;
    platform::SetFileFaults(&faults);
    RecordIndex index;
    bool complete = false;
    ASSERT_TRUE(Read(index, path, filedb::kLibraryLayout, complete)) << "piece " << piece;
    platform::SetFileFaults(nullptr);
    EXPECT_TRUE(complete) << "piece " << piece;
    ExpectAsWalked(index, walked, maxId);
    // Each distinct set of rules is held once.
    std::set<std::array<std::string, 4>> sets;
    for (const Walked& w : walked) sets.insert(w.rules);
    EXPECT_EQ(index.ruleCount(), sets.size());
  }
}

TEST_F(RecordIndexTest, FindsWhatAWalkFindsInAConferenceFile) {
  hgd::DbImage image(filedb::kConferenceLayout);
  for (std::uint32_t id = 1; id <= 3000; ++id) {
    image.Add(hgd::EncodeConference({.conferenceId = id % 2500,  // the last 500 enter ids again
                                     .name = "Conference " + std::to_string(id),
                                     .access = {.download = id % 3 == 0 ? "DOWNLOAD" : "",
                                                .upload = "",
                                                .list = id % 4 == 0 ? "SYSOP, ADULT" : "",
                                                .listNew = id > 2500 ? "AGAIN" : "",
                                                .downloadNew = ""}}));
  }
  const std::string path = WriteFile(dir_.path() / "conf.hgd", image.bytes());
  RecordIndex index;
  bool complete = false;
  ASSERT_TRUE(Read(index, path, filedb::kConferenceLayout, complete));
  EXPECT_TRUE(complete);
  ExpectAsWalked(index, Walk(path, filedb::kConferenceLayout), 2600);
}

TEST_F(RecordIndexTest, AReadThatFailsEndsTheFileThereAndTheIndexIsNotComplete) {
  std::uint32_t maxId = 0;
  const std::vector<std::uint8_t> bytes = LibraryFile(maxId);
  const std::string path = WriteFile(dir_.path() / "library.hgd", bytes);
  ReadFaults faults;
  faults.failFrom = 2;  // the first window only
  platform::SetFileFaults(&faults);
  RecordIndex index;
  bool complete = false;
  ASSERT_TRUE(Read(index, path, filedb::kLibraryLayout, complete));
  platform::SetFileFaults(nullptr);
  EXPECT_FALSE(complete);
  ASSERT_NE(index.Last(), nullptr);
  // What a walk finds in the bytes that were read.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 4096 + 8 * 4096);
  const std::vector<Walked> walked =
      Walk(WriteFile(dir_.path() / "cut.hgd", cut), filedb::kLibraryLayout);
  ExpectAsWalked(index, walked, maxId);
  EXPECT_LT(walked.back().id, maxId - 10);
}

TEST_F(RecordIndexTest, AFileLongerThanTheLimitIsRefused) {
  std::uint32_t maxId = 0;
  const std::vector<std::uint8_t> bytes = LibraryFile(maxId);
  const std::string path = WriteFile(dir_.path() / "library.hgd", bytes);
  const auto size = static_cast<std::int64_t>(bytes.size());
  struct Case {
    std::int64_t sizeDelta;  // the size found at the open, against the file's
    std::int64_t limit;
    bool held;
    bool complete;
  };
  const Case cases[] = {
      {0, size, true, true},
      {0, size - 1, false, false},
      {-5000, size - 1, false, false},  // the file grew past the limit after the open
      {-5000, size, true, false},       // the file grew: the index serves this call only
      {+5000, size + 5000, true, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    RecordIndex index;
    bool complete = !c.complete;
    EXPECT_EQ(Read(index, path, filedb::kLibraryLayout, complete, c.sizeDelta, c.limit), c.held)
        << "row " << row;
    EXPECT_EQ(complete, c.complete) << "row " << row;
    if (!c.held) {
      EXPECT_EQ(index.Last(), nullptr) << "row " << row;
    }
    ++row;
  }
}

}  // namespace
