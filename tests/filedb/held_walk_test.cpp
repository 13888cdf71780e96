// The fast paths of the block search against the plain ones they stand for: the walk over
// the bytes held with strings found from a NUL map, the pass over a block by its length words,
// the NUL map itself, and the search of a block for the text (or several at once) with case
// ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "filedb/block_walk.h"
#include "filedb/scan/case_scan.h"
#include "filedb/scan/cpu_features.h"
#include "filedb/scan/nul_map.h"
#include "support/case_reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using filedb::BlockWalk;
using filedb::NulMap;
using filedb::WalkEvent;

struct Random {
  std::uint64_t state;
  std::uint32_t Next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

// Runs `body` at every vector level the processor has, and leaves the best in use.
template <typename Body>
void AtEveryVectorLevel(Body body) {
  using filedb::VectorLevel;
  for (const VectorLevel level :
       {VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
    if (level > filedb::BestVectorLevel()) continue;
    filedb::gVectorLevel = level;
    SCOPED_TRACE(testing::Message() << "vector level " << static_cast<int>(level));
    body();
  }
  filedb::gVectorLevel = filedb::BestVectorLevel();
}

// A file of the file.hgd layout whose data blocks hold records of random lengths: mostly
// well formed, some with too few NULs, some lengths out of range, records that run past their
// block, and a file cut at a random place.
Bytes RandomFile(Random& random) {
  const std::size_t blocks = 1 + random.Below(3);
  Bytes file(filedb::kBlockSize * static_cast<std::int64_t>(blocks + 2), 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    std::size_t at = filedb::kBlockSize * static_cast<std::int64_t>(b + 1);
    const std::size_t end = at + filedb::kBlockSize + 2000;
    while (at + 2 < end && at + 2 < file.size()) {
      const std::uint32_t kind = random.Below(40);
      std::size_t length = kind == 0   ? random.Below(60)          // often below the smallest
                           : kind == 1 ? 4000 + random.Below(100)  // near the largest
                                       : 52 + random.Below(400);
      file[at] = static_cast<std::uint8_t>(length);
      file[at + 1] = static_cast<std::uint8_t>(length >> 8);
      at += 2;
      // Random bytes with NULs at random places; a few records have fewer than four.
      const std::size_t nuls = random.Below(30) == 0 ? random.Below(4) : 4 + random.Below(3);
      for (std::size_t k = 0; k < length && at + k < file.size(); ++k) {
        file[at + k] = static_cast<std::uint8_t>(1 + random.Below(255));
      }
      for (std::size_t k = 0; k < nuls && length > 47; ++k) {
        const std::size_t place = at + 47 + random.Below(static_cast<std::uint32_t>(length - 47));
        if (place < file.size()) file[place] = 0;
      }
      at += length;
    }
  }
  file.resize(filedb::kBlockSize + random.Below(static_cast<std::uint32_t>(file.size())));
  return file;
}

std::string Describe(const WalkEvent& ev) {
  std::string out = std::to_string(static_cast<int>(ev.kind)) + " " +
                    std::to_string(static_cast<int>(ev.stop)) + " " + std::to_string(ev.block) +
                    " " + std::to_string(ev.position) + " " + std::to_string(ev.length) + " " +
                    std::to_string(ev.available);
  if (ev.kind == WalkEvent::Kind::kRecord) {
    out += " [" + std::string(ev.bytes.begin(), ev.bytes.end()) + "]";
    for (std::size_t k = 0; k < ev.strings.count; ++k) {
      out +=
          " " + std::to_string(ev.strings.offset[k]) + "+" + std::to_string(ev.strings.length[k]);
    }
  }
  return out;
}

// The steps of one block by Next alone.
std::vector<std::string> PlainWalk(const Bytes& file, std::int32_t block) {
  filedb::SpanSource source(file);
  BlockWalk walk(filedb::kFileLayout, source);
  std::vector<std::string> out;
  if (!walk.StartBlock(block)) return out;
  for (;;) {
    const WalkEvent ev = walk.Next();
    out.push_back(Describe(ev));
    if (ev.kind != WalkEvent::Kind::kRecord) return out;
  }
}

// The bytes of the block's first `held` bytes (fewer at the end of the file).
std::span<const std::uint8_t> Held(const Bytes& file, std::int32_t block, std::size_t held) {
  const std::size_t at = static_cast<std::size_t>(filedb::BlockOffset(block));
  if (at >= file.size()) return {};
  return std::span<const std::uint8_t>(file).subspan(at, std::min(held, file.size() - at));
}

// The records ForEachHeld gives, as the events NextHeld would give for them.
void GiveHeldRecords(BlockWalk& walk, std::int32_t block, std::span<const std::uint8_t> held,
                     const NulMap& nuls, std::vector<std::string>& steps) {
  walk.ForEachHeld(held, nuls,
                   [&](std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> nulAt) {
                     WalkEvent ev;
                     ev.kind = WalkEvent::Kind::kRecord;
                     ev.block = block;
                     ev.position = static_cast<std::uint32_t>(bytes.data() - held.data());
                     ev.length = static_cast<std::uint16_t>(bytes.size());
                     ev.available = bytes.size();
                     ev.bytes = bytes;
                     ev.strings.count = nulAt.size();
                     std::uint32_t from = static_cast<std::uint32_t>(filedb::kFileLayout.fixedSize);
                     for (std::size_t k = 0; k < nulAt.size(); ++k) {
                       ev.strings.offset[k] = from;
                       ev.strings.length[k] = nulAt[k] - from;
                       from = nulAt[k] + 1;
                     }
                     steps.push_back(Describe(ev));
                   });
}

// NextHeld alone, and ForEachHeld before each NextHeld, against Next alone.
TEST(HeldWalkTest, NextHeldAndForEachHeldTakeTheSameStepsAsNext) {
  Random random{7};
  for (int round = 0; round < 600; ++round) {
    const bool forEach = round % 2 == 1;
    const Bytes file = RandomFile(random);
    for (std::int32_t block = 0;
         filedb::BlockOffset(block) < static_cast<std::int64_t>(file.size()); ++block) {
      // Held bytes as a block source keeps them, or fewer, so that steps past them fall back.
      const std::size_t heldSize = random.Below(4) == 0 ? random.Below(4096) : 4096;
      const auto held = Held(file, block, heldSize);
      NulMap nuls;
      nuls.Build(held);
      filedb::SpanSource source(file);
      BlockWalk walk(filedb::kFileLayout, source);
      std::vector<std::string> steps;
      if (walk.StartBlock(block)) {
        for (bool fromHeld = true;;) {
          if (fromHeld && forEach) GiveHeldRecords(walk, block, held, nuls, steps);
          WalkEvent ev;
          if (!fromHeld || !walk.NextHeld(held, nuls, ev)) {
            fromHeld = false;
            ev = walk.Next();
          }
          steps.push_back(Describe(ev));
          if (ev.kind != WalkEvent::Kind::kRecord) break;
        }
      }
      ASSERT_EQ(steps, PlainWalk(file, block)) << "round " << round << " block " << block;
    }
  }
}

TEST(HeldWalkTest, SkipBlockEndsTheBlockWhereTheWalkWould) {
  Random random{11};
  int skipped = 0;
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    const Bytes file = RandomFile(random);
    for (std::int32_t block = 0;
         filedb::BlockOffset(block) < static_cast<std::int64_t>(file.size()); ++block) {
      const auto held = Held(file, block, 4096);
      NulMap nuls;
      nuls.Build(held);
      filedb::SpanSource source(file);
      BlockWalk walk(filedb::kFileLayout, source);
      if (!walk.StartBlock(block)) continue;
      const std::vector<std::string> plain = PlainWalk(file, block);
      std::span<const std::uint8_t> last;
      if (walk.SkipBlock(held, nuls, last)) {
        ++skipped;
        // Only a block end, the same one, after the same last record.
        EXPECT_EQ(Describe(walk.Next()), plain.back());
        ASSERT_EQ(plain.back()[0], '1');  // kBlockEnd
        if (plain.size() >= 2) {
          filedb::SpanSource again(file);
          BlockWalk replay(filedb::kFileLayout, again);
          replay.StartBlock(block);
          WalkEvent ev;
          for (std::size_t i = 0; i + 1 < plain.size(); ++i) ev = replay.Next();
          EXPECT_TRUE(std::equal(last.begin(), last.end(), ev.bytes.begin(), ev.bytes.end()));
        } else {
          EXPECT_TRUE(last.empty());
        }
      } else {
        ++refused;
        // The walk is as it was: Next takes every step as from the start.
        std::vector<std::string> steps;
        for (;;) {
          const WalkEvent ev = walk.Next();
          steps.push_back(Describe(ev));
          if (ev.kind != WalkEvent::Kind::kRecord) break;
        }
        EXPECT_EQ(steps, plain);
      }
    }
  }
  // Both answers occur in these files.
  EXPECT_GT(skipped, 0);
  EXPECT_GT(refused, 0);
}

TEST(NulMapTest, CountsAndPlacesAgreeWithTheBytes) {
  AtEveryVectorLevel([] {
    Random random{3};
    for (int round = 0; round < 200; ++round) {
      Bytes bytes(random.Below(NulMap::kBytes + 100));
      const std::uint32_t density = 1 + random.Below(40);
      for (auto& b : bytes)
        b = random.Below(density) == 0 ? 0 : static_cast<std::uint8_t>(1 + random.Below(255));
      NulMap map;
      map.Build(bytes);
      ASSERT_EQ(map.size, std::min(bytes.size(), NulMap::kBytes));
      for (int query = 0; query < 50 && map.size > 0; ++query) {
        const std::size_t begin = random.Below(static_cast<std::uint32_t>(map.size));
        const std::size_t end =
            begin + random.Below(static_cast<std::uint32_t>(map.size - begin + 1));
        std::vector<std::uint32_t> expected;
        for (std::size_t i = begin; i < end; ++i) {
          if (bytes[i] == 0) expected.push_back(static_cast<std::uint32_t>(i));
        }
        const std::size_t wanted = random.Below(8);
        std::uint32_t at[8] = {};
        const bool found = map.FirstNuls(begin, end, wanted, at);
        ASSERT_EQ(found, expected.size() >= wanted);
        if (found) {
          EXPECT_TRUE(std::equal(at, at + wanted, expected.begin()));
        }
      }
    }
  });
}

TEST(CaseScanTest, AgreesWithTheDefinitionAndMapsTheNuls) {
  AtEveryVectorLevel([] {
    // Letters of both cases (A..Z, the upper half's pairs that differ in one bit, and 0x9F and
    // 0xFF, which differ in two), other bytes and NUL.
    const std::uint8_t alphabet[] = {'a',  'A',  'b',  'B',  0xC4, 0xE4,
                                     0x8A, 0x9A, 0x9F, 0xFF, '1',  0};
    Random random{5};
    for (int round = 0; round < 20000; ++round) {
      std::string needle(1 + random.Below(6), 'a');
      for (char& c : needle) c = static_cast<char>(alphabet[random.Below(sizeof alphabet - 1)]);
      // Held in a buffer of exactly its length, so that the sanitizer build sees a read past it.
      Bytes text(random.Below(round % 10 == 0 ? 9000 : 200));
      for (auto& b : text) b = alphabet[random.Below(sizeof alphabet)];
      NulMap map;
      map.size = 0;
      const bool found = filedb::OccursIgnoringCase(text, needle, &map);
      ASSERT_EQ(found, reference::OccursIgnoringCase(text, needle)) << "round " << round;
      // Mapped whole, whether the needle occurs or not.
      ASSERT_EQ(map.size, std::min(text.size(), NulMap::kBytes));
      for (std::size_t i = 0; i < map.size; ++i) {
        ASSERT_EQ((map.words[i / 64] >> (i % 64)) & 1, text[i] == 0 ? 1u : 0u) << i;
      }
      if (map.size % 64 != 0) {
        EXPECT_EQ(map.words[map.size / 64] >> (map.size % 64), 0u);
      }
    }
    // Texts whose windows end exactly at their last byte, with a map full of stale bits; the
    // needle found nowhere, in the middle (in the middle of a window) or in the last window.
    for (const std::size_t size : {32u, 96u, 100u, 160u, 4064u, 4096u}) {
      for (const std::size_t match : {std::size_t{0}, size / 3, size - 1}) {
        Bytes text(size, '1');
        text[size / 2] = 0;
        if (match != 0) text[match] = 'A';
        NulMap map;
        map.words.fill(~std::uint64_t{0});
        ASSERT_EQ(filedb::OccursIgnoringCase(text, "a", &map), match != 0);
        ASSERT_EQ(map.size, size);
        for (std::size_t i = 0; i < (size + 63) / 64 * 64; ++i) {
          ASSERT_EQ((map.words[i / 64] >> (i % 64)) & 1, i == size / 2 ? 1u : 0u)
              << size << " " << match << " " << i;
        }
      }
    }
    EXPECT_TRUE(filedb::OccursIgnoringCase({}, ""));
    EXPECT_FALSE(filedb::OccursIgnoringCase({}, "a"));
  });
}

// Several needles in one pass: found when each is, whatever their lengths and order; texts
// from shorter than one window to longer than the map, with the NULs mapped either way.
TEST(CaseScanTest, SeveralNeedlesAgreeWithTheDefinition) {
  AtEveryVectorLevel([] {
    const std::uint8_t alphabet[] = {'a', 'A', 'b', 'B', 0xC4, 0xE4, 0x9F, 0xFF, '1', 0};
    Random random{9};
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
      std::vector<std::string> needles(random.Below(filedb::kMaxScanNeedles + 1));
      for (std::string& needle : needles) {
        needle.assign(random.Below(8), 'a');  // empty ones now and then
        for (char& c : needle) c = static_cast<char>(alphabet[random.Below(sizeof alphabet - 1)]);
      }
      Bytes text(random.Below(round % 10 == 0 ? 9000 : 300));
      for (auto& b : text) b = alphabet[random.Below(sizeof alphabet)];
      // Most often every needle is planted, in either case, so that the pass must find them
      // all; sometimes one of them is left out.
      for (std::size_t k = 0; k < needles.size(); ++k) {
        if (text.size() < needles[k].size() || random.Below(5) == 0) continue;
        const std::size_t at = random.Below(text.size() - needles[k].size() + 1);
        for (std::size_t i = 0; i < needles[k].size(); ++i)
          text[at + i] = random.Below(2) ? static_cast<std::uint8_t>(needles[k][i]) : 'A';
      }
      const std::vector<std::string_view> views(needles.begin(), needles.end());
      bool expected = true;
      for (const std::string& needle : needles)
        expected = expected && reference::OccursIgnoringCase(text, needle);
      NulMap map;
      map.words.fill(~std::uint64_t{0});
      ASSERT_EQ(filedb::AllOccurIgnoringCase(text, views, &map), expected) << "round " << round;
      found += expected ? 1 : 0;
      ASSERT_EQ(map.size, std::min(text.size(), NulMap::kBytes));
      for (std::size_t i = 0; i < map.size; ++i) {
        ASSERT_EQ((map.words[i / 64] >> (i % 64)) & 1, text[i] == 0 ? 1u : 0u) << i;
      }
    }
    // Both outcomes were tried often.
    EXPECT_GT(found, 2000);
    EXPECT_LT(found, 18000);
  });
}

}  // namespace
