// The search through real files where records and length words cross a block's end, and
// database files that change between two steps of one search.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/db_fixture.h"

namespace {

using filedb_test::DbFixture;
using Names = std::vector<std::string>;
using Steps = std::vector<std::int32_t>;
using Bytes = std::vector<std::uint8_t>;

hgd::FileEntry File(std::uint32_t id, std::uint32_t library, std::string name,
                    std::string longDesc = "") {
  hgd::FileEntry f;
  f.fileId = id;
  f.libraryId = library;
  f.name = std::move(name);
  f.longDesc = std::move(longDesc);
  return f;
}

hgd::LibraryEntry Library(std::uint32_t id, hgd::Expressions access = {}) {
  return {id, 1, 0, false, "Spill", "P", access};
}

// A record made exactly `length` bytes long; the bytes after its strings are zeros.
Bytes Sized(Bytes record, std::size_t length) {
  record.resize(length, 0);
  return record;
}

class BlockEdgesTest : public DbFixture {
 public:
  // Library 5 in conference 1, no rules anywhere; the search text "zip" in names and long
  // descriptions. The system denies listing, so a file is listed only where a rule grants.
  void SetUp() override {
    DbFixture::SetUp();
    hgd::Database db;
    db.conferences.push_back({1, "Main", {}});
    db.libraries.push_back(Library(5, {"", "", "K", "", ""}));
    WriteDatabase(db);
    LorvexFile& o = *obj_;
    platform::CopyText(o.criteria, "zip");
    o.optFileName = 1;
    o.optLongDesc = 1;
    o.defaultAccessDownload = o.defaultAccessList = 0;
    o.defaultAccessListNew = o.defaultAccessDownloadNew = 0;
    SetKeys({"K"});
  }

  Steps RunSearch() {
    Steps steps;
    obj_->resultCount = 0;
    std::int32_t block = 0;
    for (int guard = 0; guard < 20; ++guard) {
      const std::int32_t next = obj_->SearchStep(block);
      steps.push_back(next);
      if (next == block) break;
      block = next;
    }
    return steps;
  }
  Names ResultNames() const {
    Names names;
    for (const auto& r : Results()) names.emplace_back(r.name);
    return names;
  }
};

// A record at the position bound is read whole from the next block, and a length word that
// straddles a block's end is read from both blocks: neither ends the search.
TEST_F(BlockEdgesTest, RecordsAndLengthWordsAcrossABlocksEnd) {
  struct Case {
    const char* name;
    std::function<void(hgd::DbImage& files, hgd::DbImage& libraries)> build;
    Steps steps;
    Names names;
  };
  const Case cases[] = {
      {"file record spilling into the next block",
       [](hgd::DbImage& files, hgd::DbImage&) {
         files.Put(Sized(hgd::EncodeFile(File(1, 5, "filler.txt")), 4040));
         // At position 4044: its first 52 bytes in block 0, "zip" at record byte 119.
         files.Put(hgd::EncodeFile(File(2, 5, "spill.txt", std::string(60, '.') + "zip")));
         files.EndBlock();  // block 1 begins with spilled bytes: a length out of range
         files.Put(hgd::EncodeFile(File(3, 5, "c.zip")));
         files.EndBlock();
       },
       {1, 2, 3, 3},
       {"spill.txt", "c.zip"}},
      {"file length word straddling the block's end",
       [](hgd::DbImage& files, hgd::DbImage&) {
         files.Put(Sized(hgd::EncodeFile(File(1, 5, "one.zip")), 2047));
         files.Put(Sized(hgd::EncodeFile(File(2, 5, "two.zip")), 2044));  // ends at 4094
         files.EndBlock();  // the next length word: block 0's last byte, block 1's first
         files.Put(hgd::EncodeFile(File(3, 5, "c.zip")));
         files.EndBlock();
       },
       {1, 2, 2},
       {"one.zip", "two.zip", "c.zip"}},
      {"library record spilling into the next block",
       [](hgd::DbImage& files, hgd::DbImage& libraries) {
         files.Put(hgd::EncodeFile(File(1, 5, "a.zip")));
         files.EndBlock();
         libraries.Put(Sized(hgd::EncodeLibrary(Library(4)), 4073));
         // At position 4077: its list expression "K" begins at record byte 20, in block 1.
         libraries.Put(hgd::EncodeLibrary(Library(5, {"", "", "K", "", ""})));
         libraries.EndBlock();
       },
       {1, 1},
       {"a.zip"}},
      {"library length word straddling the block's end",
       [](hgd::DbImage& files, hgd::DbImage& libraries) {
         files.Put(hgd::EncodeFile(File(1, 5, "a.zip")));
         files.EndBlock();
         libraries.Put(Sized(hgd::EncodeLibrary(Library(3)), 2047));
         libraries.Put(Sized(hgd::EncodeLibrary(Library(4)), 2044));
         libraries.EndBlock();
         libraries.Put(hgd::EncodeLibrary(Library(5, {"", "", "K", "", ""})));
         libraries.EndBlock();
       },
       {1, 1},
       {"a.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("lfresult.tmp"));
    hgd::DbImage files(filedb::kFileLayout);
    hgd::DbImage libraries(filedb::kLibraryLayout);
    c.build(files, libraries);
    if (libraries.size() == filedb::kBlockSize) {  // no library written: the plain one
      libraries.Add(hgd::EncodeLibrary(Library(5, {"", "", "K", "", ""})));
    }
    Write(files);
    Write(libraries.EndBlock());
    EXPECT_EQ(RunSearch(), c.steps);
    EXPECT_EQ(ResultNames(), c.names);
  }
}

// The library and conference files are read afresh by every step: a rule changed in place
// between two steps of one search (same size, same modification time) counts at once.
TEST_F(BlockEdgesTest, RulesChangedBetweenTwoStepsCountAtOnce) {
  struct Case {
    const char* name;
    std::function<void(const char* listRule)> write;
  };
  const Case cases[] = {
      {"library.hgd",
       [this](const char* rule) {
         hgd::DbImage image(filedb::kLibraryLayout);
         image.Add(hgd::EncodeLibrary(Library(5, {"", "", rule, "", ""})));
         Write(image.EndBlock());
       }},
      {"conf.hgd",
       [this](const char* rule) {
         hgd::DbImage image(filedb::kConferenceLayout);
         image.Add(hgd::EncodeConference({1, "Main", {"", "", rule, "", ""}}));
         Write(image.EndBlock());
       }},
  };
  hgd::DbImage files(filedb::kFileLayout);
  files.Put(hgd::EncodeFile(File(1, 5, "a.zip")));
  files.EndBlock();
  files.Put(hgd::EncodeFile(File(2, 5, "b.zip")));
  Write(files.EndBlock());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hgd::DbImage libraries(filedb::kLibraryLayout);
    libraries.Add(hgd::EncodeLibrary(Library(5)));
    Write(libraries.EndBlock());  // no library rule: the conference's decides
    c.write("K");
    std::filesystem::remove(Path("lfresult.tmp"));
    obj_->resultCount = 0;
    ASSERT_EQ(obj_->SearchStep(0), 1);
    EXPECT_EQ(ResultNames(), Names{"a.zip"});

    const auto path = Path(c.name);
    const auto size = std::filesystem::file_size(path);
    const auto written = std::filesystem::last_write_time(path);
    c.write("Q");
    std::filesystem::last_write_time(path, written);
    ASSERT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(obj_->SearchStep(1), 2);
    EXPECT_EQ(ResultNames(), Names{"a.zip"});  // b.zip is no longer listed

    c.write("K");
    EXPECT_EQ(obj_->SearchStep(1), 2);
    EXPECT_EQ(ResultNames(), (Names{"a.zip", "b.zip"}));
  }
}

}  // namespace
