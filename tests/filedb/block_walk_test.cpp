#include "filedb/block_walk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/hgd/hgd_writer.h"

namespace {

using filedb::BlockWalk;
using filedb::DbLayout;
using filedb::WalkEvent;
using filedb::WalkStop;

// A source over an image that fails the test on any read of the first 4096 bytes.
class GuardedSource : public filedb::ByteSource {
 public:
  explicit GuardedSource(const std::vector<std::uint8_t>& bytes) : inner_(bytes) {}
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    EXPECT_GE(offset, filedb::kBlockSize) << "read of the first block";
    return inner_.ReadAt(offset, out);
  }

 private:
  filedb::SpanSource inner_;
};

// A record of exactly `length` bytes: the id at 0, empty strings, zeros after them.
std::vector<std::uint8_t> RecordOf(std::size_t length, std::uint8_t id = 1) {
  std::vector<std::uint8_t> r(length, 0);
  r[0] = id;
  return r;
}

const char* StopName(WalkStop stop) {
  switch (stop) {
    case WalkStop::kNone:
      return "none";
    case WalkStop::kLengthBelowMin:
      return "below";
    case WalkStop::kLengthAboveMax:
      return "above";
    case WalkStop::kPositionPastBound:
      return "past";
    case WalkStop::kStringsUnterminated:
      return "strings";
    case WalkStop::kEndInLengthWord:
      return "eof-length";
    case WalkStop::kEndInRecord:
      return "eof-record";
  }
  return "?";
}

std::string Describe(const WalkEvent& ev) {
  const std::string where = std::to_string(ev.block) + " " + std::to_string(ev.position);
  switch (ev.kind) {
    case WalkEvent::Kind::kRecord:
      return "R " + where + " " + std::to_string(ev.length) + " id" + std::to_string(ev.bytes[0]);
    case WalkEvent::Kind::kBlockEnd:
      return "B " + where + " " + StopName(ev.stop);
    case WalkEvent::Kind::kFileEnd:
      return "F " + where + " " + StopName(ev.stop);
  }
  return "?";
}

// Every step of one block, up to and including its end.
std::vector<std::string> WalkBlock(const hgd::DbImage& image, std::int32_t block) {
  GuardedSource source(image.bytes());
  BlockWalk walk(image.layout(), source);
  std::vector<std::string> out;
  if (!walk.StartBlock(block)) out.push_back("no block");
  for (;;) {
    const WalkEvent ev = walk.Next();
    out.push_back(Describe(ev));
    if (ev.kind != WalkEvent::Kind::kRecord) break;
  }
  return out;
}

// Every record of the file, and how the walk ended.
std::vector<std::string> WalkFile(const hgd::DbImage& image) {
  GuardedSource source(image.bytes());
  BlockWalk walk(image.layout(), source);
  walk.StartBlock(0);
  std::vector<std::string> out;
  for (;;) {
    const WalkEvent ev = walk.NextInFile();
    out.push_back(Describe(ev));
    if (ev.kind != WalkEvent::Kind::kRecord) break;
  }
  return out;
}

using Lines = std::vector<std::string>;

// The length and position bounds of each file, as a table over the three layouts.
TEST(BlockWalkTest, LengthAndPositionBounds) {
  struct Case {
    const char* name;
    std::function<void(hgd::DbImage&)> build;
    std::function<Lines(const DbLayout&)> expected;
  };
  auto s = [](auto v) { return std::to_string(v); };
  const Case cases[] = {
      {"smallest length is read", [](hgd::DbImage& im) { im.Put(RecordOf(im.layout().minLength)); },
       [&](const DbLayout& l) {
         return Lines{"R 0 2 " + s(l.minLength) + " id1", "B 0 " + s(l.minLength + 4) + " below"};
       }},
      {"one less than the smallest ends the block",
       [](hgd::DbImage& im) { im.Put(RecordOf(im.layout().minLength - 1)); },
       [](const DbLayout&) { return Lines{"B 0 2 below"}; }},
      {"largest length is read", [](hgd::DbImage& im) { im.Put(RecordOf(im.layout().maxLength)); },
       [&](const DbLayout& l) {
         return Lines{"R 0 2 " + s(l.maxLength) + " id1", "B 0 " + s(l.maxLength + 4) + " below"};
       }},
      {"one more than the largest ends the block",
       [](hgd::DbImage& im) { im.Put(RecordOf(im.layout().maxLength + 1)); },
       [](const DbLayout&) { return Lines{"B 0 2 above"}; }},
      {"a record at the position bound is read",
       [](hgd::DbImage& im) {
         im.Put(RecordOf(im.layout().maxPosition - 4, 1));
         im.Put(RecordOf(im.layout().minLength, 2));
         im.At(1, 2).LengthWord(0);  // conf.hgd's record ends at the block's end
       },
       [&](const DbLayout& l) {
         return Lines{"R 0 2 " + s(l.maxPosition - 4) + " id1",
                      "R 0 " + s(l.maxPosition) + " " + s(l.minLength) + " id2",
                      "B 0 " + s(l.maxPosition + l.minLength + 2) + " below"};
       }},
      {"a record one past the bound ends the block",
       [](hgd::DbImage& im) {
         im.Put(RecordOf(im.layout().maxPosition - 3, 1));
         im.Put(RecordOf(im.layout().minLength, 2));
       },
       [&](const DbLayout& l) {
         return Lines{"R 0 2 " + s(l.maxPosition - 3) + " id1",
                      "B 0 " + s(l.maxPosition + 1) + " past"};
       }},
  };
  for (const DbLayout* layout :
       {&filedb::kFileLayout, &filedb::kLibraryLayout, &filedb::kConferenceLayout}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout->fileName) + ": " + c.name);
      hgd::DbImage image(*layout);
      c.build(image);
      image.EndBlock();
      EXPECT_EQ(WalkBlock(image, 0), c.expected(*layout));
    }
  }
}

// The largest record at the position bound is read whole, past its block's end, and the
// next block is still walked from its own first byte.
TEST(BlockWalkTest, RecordAtTheBoundReadWholePastItsBlock) {
  for (const DbLayout* layout :
       {&filedb::kFileLayout, &filedb::kLibraryLayout, &filedb::kConferenceLayout}) {
    SCOPED_TRACE(layout->fileName);
    const DbLayout& l = *layout;
    hgd::DbImage image(l);
    image.Put(RecordOf(l.maxPosition - 4, 1));
    auto big = RecordOf(l.maxLength, 2);
    big.back() = 0x77;  // its last byte lies in the next block
    image.Put(big);
    image.At(1, 2).Put(RecordOf(l.minLength, 3));  // over the spilled bytes
    image.EndBlock();

    GuardedSource source(image.bytes());
    BlockWalk walk(l, source);
    ASSERT_TRUE(walk.StartBlock(0));
    walk.Next();
    const WalkEvent ev = walk.Next();
    ASSERT_EQ(ev.kind, WalkEvent::Kind::kRecord);
    EXPECT_EQ(ev.position, l.maxPosition);
    ASSERT_EQ(ev.bytes.size(), l.maxLength);
    EXPECT_EQ(ev.bytes.back(), 0x77);
    EXPECT_EQ(ev.offset(), 4096 + l.maxPosition);
    EXPECT_EQ(
        WalkFile(image),
        (Lines{"R 0 2 " + std::to_string(l.maxPosition - 4) + " id1",
               "R 0 " + std::to_string(l.maxPosition) + " " + std::to_string(l.maxLength) + " id2",
               "R 1 2 " + std::to_string(l.minLength) + " id3", "F 2 0 eof-length"}));
  }
}

TEST(BlockWalkTest, FirstBlockIsNeverRead) {
  // A first block full of what would be valid records if it were read.
  hgd::DbImage image(filedb::kFileLayout);
  image.FillFirstBlock(0x34);  // length words of 0x3434 = 13364 out of range, ids 0x34
  image.Put(RecordOf(60, 9));
  image.EndBlock();
  EXPECT_EQ(WalkFile(image), (Lines{"R 0 2 60 id9", "F 1 0 eof-length"}));

  // Block -1 would be the first 4096 bytes: refused without a read (GuardedSource checks).
  GuardedSource source(image.bytes());
  BlockWalk walk(filedb::kFileLayout, source);
  EXPECT_FALSE(walk.StartBlock(-1));
  EXPECT_EQ(walk.Next().kind, WalkEvent::Kind::kFileEnd);
  EXPECT_FALSE(walk.StartBlock(filedb::kLastBlock + 1));
  EXPECT_FALSE(walk.StartBlock(INT32_MIN));
}

TEST(BlockWalkTest, EmptyBlocksAndBlockEndsMidFile) {
  const DbLayout& l = filedb::kLibraryLayout;
  hgd::DbImage image(l);
  image.Put(RecordOf(30, 1));
  image.EndBlock();
  image.LengthWord(0).EndBlock();  // block 1: first length word 0
  image.Put(RecordOf(30, 2));
  image.LengthWord(5000).Raw(RecordOf(30, 8));  // block 2 ends at a junk length
  image.EndBlock();
  image.Put(RecordOf(30, 3));
  image.EndBlock();

  EXPECT_EQ(WalkBlock(image, 1), (Lines{"B 1 2 below"}));
  EXPECT_EQ(WalkBlock(image, 2), (Lines{"R 2 2 30 id2", "B 2 34 above"}));
  EXPECT_EQ(WalkFile(image),
            (Lines{"R 0 2 30 id1", "R 2 2 30 id2", "R 3 2 30 id3", "F 4 0 eof-length"}));
}

// A record whose strings do not end within it is not examined and ends its block; the walk
// goes on with the next block.
TEST(BlockWalkTest, UnterminatedStringsEndTheBlock) {
  for (const DbLayout* layout :
       {&filedb::kFileLayout, &filedb::kLibraryLayout, &filedb::kConferenceLayout}) {
    SCOPED_TRACE(layout->fileName);
    const DbLayout& l = *layout;
    hgd::DbImage image(l);
    image.Put(RecordOf(60, 1));
    auto broken = RecordOf(60, 2);
    hgd::UnterminateLastString(broken, l);
    image.Put(broken);
    image.Put(RecordOf(60, 3));
    image.EndBlock();
    image.Put(RecordOf(60, 4));
    image.EndBlock();
    EXPECT_EQ(WalkBlock(image, 0), (Lines{"R 0 2 60 id1", "B 0 64 strings"}));
    EXPECT_EQ(WalkFile(image), (Lines{"R 0 2 60 id1", "R 1 2 60 id4", "F 2 0 eof-length"}));
  }
}

TEST(BlockWalkTest, FileEndingInsideALengthWordOrARecord) {
  const DbLayout& l = filedb::kConferenceLayout;
  struct Case {
    const char* name;
    std::size_t cut;  // bytes of the image kept
    Lines expected;
    std::size_t available;
  };
  // Block 0 holds records of 20 bytes at positions 2 and 24; the second's data ends at
  // file offset 4096 + 44.
  const Case cases[] = {
      {"only the first block", 4096, {"no block", "F 0 0 eof-length"}, 0},
      {"one byte of the first length word", 4097, {"no block", "F 0 0 eof-length"}, 1},
      {"inside the first record", 4096 + 10, {"F 0 2 eof-record"}, 8},
      {"right after a record", 4096 + 22, {"R 0 2 20 id1", "F 0 22 eof-length"}, 0},
      {"one byte of the next length word", 4096 + 23, {"R 0 2 20 id1", "F 0 22 eof-length"}, 1},
      {"one byte short of a record", 4096 + 43, {"R 0 2 20 id1", "F 0 24 eof-record"}, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hgd::DbImage image(l);
    image.Put(RecordOf(20, 1));
    image.Put(RecordOf(20, 2));
    image.EndBlock();
    image.Truncate(c.cut);
    EXPECT_EQ(WalkBlock(image, 0), c.expected);
    EXPECT_EQ(WalkFile(image).back(), c.expected.back());

    GuardedSource source(image.bytes());
    BlockWalk walk(l, source);
    walk.StartBlock(0);
    WalkEvent ev = walk.NextInFile();
    while (ev.kind == WalkEvent::Kind::kRecord) ev = walk.NextInFile();
    EXPECT_EQ(ev.available, c.available);
    // Once ended, the walk stays ended.
    EXPECT_EQ(Describe(walk.Next()), Describe(ev));
  }
}

TEST(BlockWalkTest, ReadRecordAtTestsTheLengthOnly) {
  const DbLayout& l = filedb::kFileLayout;
  hgd::DbImage image(l);
  image.At(0, 4090).Put(RecordOf(100, 5));  // past the position bound: still read
  image.At(1, 2).LengthWord(51).Raw(RecordOf(51));
  image.At(1, 100).LengthWord(4045);
  image.At(1, 200).Put(RecordOf(60, 6));
  image.Truncate(image.size() - 1);

  struct Case {
    std::int64_t lengthWordOffset;
    filedb::RecordRead expected;
    std::size_t size;
  };
  const Case cases[] = {
      {4096 + 4088, filedb::RecordRead::kOk, 100},
      {8192, filedb::RecordRead::kLengthOutOfRange, 0},
      {8192 + 98, filedb::RecordRead::kLengthOutOfRange, 0},
      {8192 + 198, filedb::RecordRead::kCut, 0},
      {-2, filedb::RecordRead::kNoLengthWord, 0},
      {static_cast<std::int64_t>(image.size()) - 1, filedb::RecordRead::kNoLengthWord, 0},
      {1 << 30, filedb::RecordRead::kNoLengthWord, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengthWordOffset);
    filedb::SpanSource source(image.bytes());
    std::vector<std::uint8_t> record(7, 0xCC);
    EXPECT_EQ(filedb::ReadRecordAt(l, source, c.lengthWordOffset, record), c.expected);
    EXPECT_EQ(record.size(), c.size);
    if (c.size != 0) {
      EXPECT_EQ(record[0], 5);
    }
  }
}

}  // namespace
