// The block-at-a-time source of the search: the same bytes as reading the file at each
// offset, and one read of the file per block for a walk of blocks whose records stay inside.
#include "filedb/block_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filedb/block_walk.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"

namespace {

class BlockSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetFileFaults(nullptr); }
  std::string Write(const std::vector<std::uint8_t>& bytes) {
    dir_.Write("file.hgd", bytes);
    return dir_.File("file.hgd");
  }

  testutil::TempDir dir_{"lorvexf-source"};
};

// Counts the reads of the file services.
struct CountingFaults : platform::FileFaults {
  bool FailOpen(std::string_view, platform::OpenMode) override { return false; }
  std::int64_t LimitRead(std::size_t size) override {
    ++reads;
    return static_cast<std::int64_t>(size);
  }
  std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
  bool FailDelete(std::string_view) override { return false; }
  int reads = 0;
};

TEST_F(BlockSourceTest, GivesWhatTheFileHoldsAtEveryOffset) {
  // Two and a half blocks after the first, every byte telling its offset.
  std::vector<std::uint8_t> bytes(4096 * 3 + 2048);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const std::string path = Write(bytes);
  platform::File a = platform::File::Open(path.c_str(), platform::OpenMode::kRead);
  platform::File b = platform::File::Open(path.c_str(), platform::OpenMode::kRead);
  filedb::BlockSource fast(a);
  filedb::FileSource plain(b);

  // Reads in the order a walk makes them and out of it: forwards within a block, across its
  // end, back before the bytes held, at and past the end of the file.
  std::uint64_t state = 3;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  std::int64_t offset = 4096;
  for (int i = 0; i < 5000; ++i) {
    const std::size_t size = next() % 3 == 0 ? next() % 4200 : next() % 300;
    switch (next() % 4) {
      case 0:
        offset = static_cast<std::int64_t>(next() % (bytes.size() + 100)) - 10;
        break;
      default:
        offset += static_cast<std::int64_t>(next() % 400);
        break;
    }
    std::vector<std::uint8_t> got(size, 0xCC), expected(size, 0xCC);
    const std::size_t n = fast.ReadAt(offset, got);
    ASSERT_EQ(n, plain.ReadAt(offset, expected)) << "offset " << offset << " size " << size;
    ASSERT_EQ(got, expected) << "offset " << offset << " size " << size;
    const auto view = fast.View(offset, size);
    if (!view.empty()) {
      ASSERT_EQ(std::vector<std::uint8_t>(view.begin(), view.end()),
                std::vector<std::uint8_t>(expected.begin(),
                                          expected.begin() + static_cast<std::ptrdiff_t>(size)));
    }
  }
  platform::File closed;
  filedb::BlockSource none(closed);
  std::vector<std::uint8_t> out(8);
  EXPECT_EQ(none.ReadAt(4096, out), 0u);
}

TEST_F(BlockSourceTest, AWalkReadsEachBlockOnceAndARecordPastItsEndOnceMore) {
  hgd::DbImage image(filedb::kFileLayout);
  for (std::uint32_t id = 1; id <= 40; ++id) {
    hgd::FileEntry f;
    f.fileId = id;
    f.name = "file" + std::to_string(id) + ".zip";
    f.shortDesc = "a short description";
    f.longDesc = std::string(200, 'x');
    image.Add(hgd::EncodeFile(f));
  }
  image.EndBlock();  // three blocks, each full of records that stay inside it
  // Block 3: a record of 3996 bytes, then one at position 4000 that runs past the block's end.
  auto ofLength = [](std::uint32_t id, std::size_t length) {
    hgd::FileEntry f;
    f.fileId = id;
    f.name = "long.zip";
    f.longDesc = std::string(length - filedb::kFileLayout.fixedSize - 9 - 1 - 1 - 1, 'y');
    return hgd::EncodeFile(f);
  };
  image.Put(ofLength(98, 3996));
  ASSERT_EQ(image.Put(ofLength(99, 500)), 4096u * 4 + 4000);
  image.EndBlock();
  const std::string path = Write(image.bytes());
  const int blocks = static_cast<int>(image.size() / 4096) - 1;  // block 4 begins inside it
  ASSERT_EQ(blocks, 5);

  CountingFaults faults;
  platform::SetFileFaults(&faults);
  std::vector<int> readsPerBlock;
  std::vector<int> recordsPerBlock;
  for (int block = 0; block < blocks; ++block) {
    platform::File file = platform::File::Open(path.c_str(), platform::OpenMode::kRead);
    filedb::BlockSource source(file);
    filedb::BlockWalk walk(filedb::kFileLayout, source);
    faults.reads = 0;
    int records = 0;
    if (walk.StartBlock(block)) {
      while (walk.Next().kind == filedb::WalkEvent::Kind::kRecord) ++records;
    }
    readsPerBlock.push_back(faults.reads);
    recordsPerBlock.push_back(records);
  }
  EXPECT_EQ(recordsPerBlock, (std::vector<int>{14, 14, 12, 2, 0}));
  EXPECT_EQ(readsPerBlock, (std::vector<int>{1, 1, 1, 2, 1}));
}

}  // namespace
