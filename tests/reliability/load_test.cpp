// Load: 10,000 plug-in objects in one process, created through the entry points, driven
// through interleaved searches (every object one step in turn, so their searches' blocks
// interleave), sent broadcasts, and destroyed as each use ends. Each object must see and
// leave exactly what a lone object of the same user sees and leaves, and once all are gone
// the memory taken through operator new must be back at what it was before the first.
//
// This program replaces the global operator new (support/counting_new.cpp) to count what is
// live.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lorvexf/entry_points.h"
#include "lorvexfile/ids.h"
#include "plugin/module_instance.h"
#include "plugin/plugin.h"
#include "reliability/use_driver.h"
#include "support/counting_new.h"
#include "support/fake_host.h"

namespace reliability {
namespace {

constexpr int kObjects = 10000;

// The users: search text, areas (bit 0 name, 1 short, 2 long description, 3 case
// sensitive) and whether the user holds SYSOP.
struct User {
  const char* criteria;
  unsigned areas;
  bool sysop;
};
constexpr User kUsers[] = {
    {"game", 0x3, false}, {"game", 0x3, true},  {".txt", 0x1, false},
    {"the", 0x6, false},  {"game", 0xB, false}, {"chess", 0x4, true},
};
constexpr int kUserCount = static_cast<int>(std::size(kUsers));

// A 64-bit FNV-1a digest, fed piece by piece: what an object saw, without keeping it.
struct Digest {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void Add(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
  }
  void Add(const std::string& s) { Add(s.data(), s.size() + 1); }
  bool operator==(const Digest&) const = default;
};

// A broadcast of the host, laid out as it lays them out.
std::vector<std::uint8_t> Announce(std::uint32_t firstId, int count) {
  std::vector<std::uint8_t> data = {1, static_cast<std::uint8_t>(count), 0};
  for (int i = 0; i < count; ++i) {
    std::uint8_t record[113] = {};
    const std::uint32_t id = firstId + static_cast<std::uint32_t>(i);
    for (int b = 0; b < 4; ++b) record[b] = static_cast<std::uint8_t>(id >> (8 * b));
    record[4] = static_cast<std::uint8_t>(100 + i);  // user number
    record[8] = static_cast<std::uint8_t>(i);        // node
    data.insert(data.end(), std::begin(record), std::end(record));
  }
  return data;
}
std::vector<std::uint8_t> Leave(std::uint32_t id) {
  return {3, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
          static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
}

// One object's use, one step at a time: the state it is in, what it has seen so far.
struct Use {
  std::uint32_t handle = 0;
  int user = 0;
  bool waiting = false;  // a dialog or box is up: the next step is the user's answer
  bool ended = false;
  int steps = 0;
  int resultsVisits = 0;
  Digest seen;  // every host call it made, in order, without its handle
};

// The host's state for one object: the files of its user, and its answers.
class LoadRun {
 public:
  explicit LoadRun(UseDriver& driver) : driver_(driver) {}

  // The work directory of an object (created beforehand).
  std::string WorkDirectory(std::uint32_t handle) const {
    return driver_.bbs().Path("work/u" + std::to_string(handle));
  }

  // One step of the use: Process, or the answer to what is on the screen.
  void Step(FakeHost& host, Use& use) {
    host.Clear();
    if (!use.waiting) {
      if (use.steps == 0) {
        host.workDirectory = WorkDirectory(use.handle);
        host.userKeys =
            kUsers[use.user].sysop ? std::vector<std::string>{"SYSOP"} : std::vector<std::string>{};
        host.userKeyCount = static_cast<std::int16_t>(host.userKeys.size());
      }
      const std::uint16_t result = PLUGPROCESS(use.handle);
      use.waiting = result == 0;
      use.ended = result == 2;
      Note(host, use);
      if (use.steps == 0) Broadcast(host, use, Announce(900, 3));
    } else {
      Plugin* object = static_cast<Plugin*>(host.objects[use.handle]);
      const std::uint16_t state = static_cast<LorvexFile*>(object)->state;
      std::uint16_t answer = control::kOk;
      std::int16_t select = -1;
      if (state == state::kSearchDialog) {
        const User& u = kUsers[use.user];
        host.itemTexts[control::kCriteria] = u.criteria;
        const auto box = [&](unsigned bit) {
          return static_cast<std::uint16_t>((u.areas >> bit) & 1);
        };
        host.checkedItems = {{control::kSearchFileName, box(0)},
                             {control::kSearchShortDesc, box(1)},
                             {control::kSearchLongDesc, box(2)},
                             {control::kCaseSensitive, box(3)}};
      } else if (state == state::kResults) {
        static constexpr std::uint16_t kResultsAnswers[] = {control::kFullDesc, control::kQueue,
                                                            control::kOk};
        answer = kResultsAnswers[std::min(use.resultsVisits++, 2)];
        select = 0;
        if (use.resultsVisits == 2) Broadcast(host, use, Leave(901));
      } else if (state == state::kQueuePrompt) {
        answer = control::kYes;
      }
      host.listSelections[control::kResultsList] = select;
      host.Clear();
      PLUGDIALOG(use.handle, answer);
      use.waiting = false;
      Note(host, use);
    }
    ++use.steps;
  }

  // What the object leaves behind: its online list and its files. Called before it goes.
  void Finish(FakeHost& host, Use& use) {
    const auto* object = static_cast<const Plugin*>(host.objects[use.handle]);
    for (const OnlineUserEntry& e : object->onlineUsers)
      use.seen.Add(e.bytes.data(), e.bytes.size());
    for (const char* name : {"/lfresult.tmp", "/lfqueue.tmp"}) {
      const Bytes bytes = driver_.bbs().Read("work/u" + std::to_string(use.handle) + name);
      use.seen.Add(bytes.data(), bytes.size());
      use.seen.Add(name, 1);
    }
  }

 private:
  void Broadcast(FakeHost& host, Use& use, const std::vector<std::uint8_t>& data) {
    host.Clear();
    PLUGBROADCAST(use.handle, data.data(), 0);
    Note(host, use);
  }
  static void Note(const FakeHost& host, Use& use) {
    for (const fakehost::Call& call : host.calls()) {
      if (call.name == "HostSetPluginObject") continue;  // the object's own address
      use.seen.Add(call.name);
      for (std::size_t i = 1; i < call.args.size(); ++i) use.seen.Add(call.args[i].ToString());
    }
  }

  UseDriver& driver_;
};

TEST(Load, TenThousandObjectsInterleaved) {
  UseDriver driver;
  driver.Reset();
  std::error_code ignored;
  std::filesystem::remove(driver.bbs().Path("work/lfqueue.tmp"), ignored);
  for (int h = 1; h <= kObjects + kUserCount; ++h) {
    std::filesystem::create_directory(driver.bbs().Path("work/u" + std::to_string(h)));
  }
  int marker = 0;
  SetModuleInstance(&marker);
  LoadRun run(driver);
  std::vector<Use> uses(kObjects);
  std::vector<Digest> lone(kUserCount);

  // A lone use of each user first: what every object of that user must see.
  {
    FakeHost host;
    for (int u = 0; u < kUserCount; ++u) {
      Use use;
      use.handle = static_cast<std::uint32_t>(kObjects + 1 + u);
      use.user = u;
      char buffer[64];
      PLUGTYPE(use.handle, buffer);
      while (!use.ended && use.steps < 200) run.Step(host, use);
      ASSERT_TRUE(use.ended) << "user " << u;
      run.Finish(host, use);
      PLUGDESTROY(use.handle);
      lone[u] = use.seen;
    }
  }
  for (int u = 1; u < kUserCount; ++u) EXPECT_FALSE(lone[u] == lone[0]) << "users alike: " << u;

  const std::int64_t blocksBefore = testalloc::LiveBlocks();
  const std::int64_t bytesBefore = testalloc::LiveBytes();
  const std::size_t mallinfoBefore = mallinfo2().uordblks;
  std::int64_t peakBytes = 0;
  int mismatches = 0;
  {
    FakeHost host;
    for (int i = 0; i < kObjects; ++i) {
      uses[i].handle = static_cast<std::uint32_t>(i + 1);
      uses[i].user = i % kUserCount;
      char buffer[64];
      ASSERT_EQ(PLUGTYPE(uses[i].handle, buffer), 1);
    }
    peakBytes = testalloc::LiveBytes() - bytesBefore;
    // Round by round every live object takes one step; objects of later handles start one
    // round later per hundred, so uses at every stage run side by side.
    int live = kObjects;
    for (int round = 0; live > 0 && round < 400; ++round) {
      for (Use& use : uses) {
        if (use.ended || static_cast<int>(use.handle / 100) > round) continue;
        run.Step(host, use);
        if (use.ended) {
          run.Finish(host, use);
          PLUGDESTROY(use.handle);
          if (!(use.seen == lone[use.user])) ++mismatches;
          --live;
        }
      }
      peakBytes = std::max(peakBytes, testalloc::LiveBytes() - bytesBefore);
    }
    ASSERT_EQ(live, 0) << "uses still running";
  }
  const std::int64_t blocksAfter = testalloc::LiveBlocks();
  const std::int64_t bytesAfter = testalloc::LiveBytes();
  const std::size_t mallinfoAfter = mallinfo2().uordblks;
  SetModuleInstance(nullptr);

  EXPECT_EQ(mismatches, 0) << "objects that saw other than a lone object of their user";
  EXPECT_EQ(blocksAfter, blocksBefore) << "blocks left live";
  EXPECT_EQ(bytesAfter, bytesBefore) << "bytes left live";
  std::printf(
      "%d objects: peak %lld bytes live through operator new (%lld per object), "
      "%lld blocks and %lld bytes left after the last was destroyed; malloc in use "
      "before %zu, after %zu\n",
      kObjects, static_cast<long long>(peakBytes), static_cast<long long>(peakBytes / kObjects),
      static_cast<long long>(blocksAfter - blocksBefore),
      static_cast<long long>(bytesAfter - bytesBefore), mallinfoBefore, mallinfoAfter);
}

}  // namespace
}  // namespace reliability
