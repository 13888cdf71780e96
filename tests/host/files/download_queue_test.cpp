// Files that did not reach the caller go back into the module's queue file: behind what it
// holds, each once, through the queue file's codec; and which files those are.
#include "host/files/download_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/session/delivery.h"
#include "results/queue_file.h"
#include "support/temp_dir.h"

namespace {

// Builds the expected or initial queue file: the encoded ids back to back, then the tail as raw
// bytes, which lets a row end in an incomplete entry.
std::string Entries(std::initializer_list<std::uint32_t> ids, std::string_view tail = "") {
  std::string bytes;
  for (std::uint32_t id : ids) {
    const auto e = queue_file::EncodeEntry(id);
    bytes.append(e.begin(), e.end());
  }
  return bytes + std::string(tail);
}

TEST(DownloadQueue, FilesGoBackBehindTheQueueEachOnce) {
  struct Row {
    const char* name;
    // An absent file and an empty one are separate cases: nullopt writes no file, "" writes one of
    // zero bytes.
    std::optional<std::string> before;  // nothing: no queue file
    std::vector<std::uint32_t> back;
    std::string after;
    std::size_t added;
  };
  // In the duplicates row the queue holds 1 and 2 and gets 2, 9, 9, 1: 2 and 1 are there already
  // and the second 9 repeats the first, so one entry is added. A cut entry gives way to the new
  // one, since appending behind it would shift every later entry. With nothing to put back, the
  // file keeps even its cut end.
  const Row rows[] = {
      {"no queue file", std::nullopt, {3013, 20}, Entries({3013, 20}), 2},
      {"an empty one", "", {7}, Entries({7}), 1},
      {"behind what it holds", Entries({1, 2}), {5, 6}, Entries({1, 2, 5, 6}), 2},
      {"no duplicates", Entries({1, 2}), {2, 9, 9, 1}, Entries({1, 2, 9}), 1},
      {"all held already", Entries({4}), {4}, Entries({4}), 0},
      {"a cut entry at the end is replaced", Entries({1}, "\x07\x00"), {8}, Entries({1, 8}), 1},
      {"nothing to put back", Entries({1}, "\x07"), {}, Entries({1}, "\x07"), 0},
  };
  // A fresh directory for each row keeps one row's queue file from becoming the next row's start.
  for (const Row& row : rows) {
    testutil::TempDir dir;
    const std::string path = dir.File("lfqueue.tmp");
    if (row.before) dir.Write("lfqueue.tmp", *row.before);
    const platform::Result<std::size_t> r = host::ReturnToQueue(path, row.back);
    ASSERT_TRUE(r) << row.name << ": " << r.reason();
    EXPECT_EQ(*r, row.added) << row.name;
    // The fallback text makes a missing file fail as an ordinary mismatch.
    EXPECT_EQ(dir.Read("lfqueue.tmp").value_or("(none)"), row.after) << row.name;
  }
}

TEST(DownloadQueue, TheQueueReadsInItsOrderWholeEntriesOnly) {
  struct Row {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no queue file
    std::vector<std::uint32_t> ids;
  };
  const Row rows[] = {
      {"no queue file", std::nullopt, {}},
      {"in its order", Entries({3013, 20, 7}), {3013, 20, 7}},
      {"a cut entry at the end is none", Entries({1}, "\x07\x00"), {1}},
  };
  for (const Row& row : rows) {
    testutil::TempDir dir;
    if (row.bytes) dir.Write("lfqueue.tmp", *row.bytes);
    EXPECT_EQ(host::ReadQueue(dir.File("lfqueue.tmp")), row.ids) << row.name;
  }
  // Bounded, and never through a link.
  testutil::TempDir dir;
  std::string many;
  // Ten entries more than the bound, so an exact count of kMaxQueueRead shows that reading stopped
  // there.
  for (std::uint32_t i = 0; i < host::kMaxQueueRead + 10; ++i) many += Entries({i});
  dir.Write("big", many);
  EXPECT_EQ(host::ReadQueue(dir.File("big")).size(), host::kMaxQueueRead);
  // The link leads to the file that was just read successfully, so the empty result comes from the
  // link and not from the content.
  std::filesystem::create_symlink(dir.File("big"), dir.File("lfqueue.tmp"));
  EXPECT_TRUE(host::ReadQueue(dir.File("lfqueue.tmp")).empty());
}

TEST(DownloadQueue, NeverThroughALinkAndSaysWhy) {
  testutil::TempDir dir;
  dir.Write("elsewhere", "keep");
  std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("lfqueue.tmp"));
  const std::uint32_t ids[] = {1};
  const platform::Result<std::size_t> r = host::ReturnToQueue(dir.File("lfqueue.tmp"), ids);
  EXPECT_FALSE(r);
  EXPECT_NE(r.reason().find("lfqueue.tmp"), std::string::npos) << r.reason();
  // The target must be unchanged as well: a refusal that came after writing would show here.
  EXPECT_EQ(dir.Read("elsewhere"), "keep");
}

// The queue file where the module keeps it: the work directory it is given, through the
// drives, its name matched as the module matches names.
TEST(DownloadQueue, TheQueueFileIsWhereTheModuleKeepsIt) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir.File("bbs/WORK/ANN"));
  host::HostConfig config;
  config.drives.push_back({'C', dir.File("bbs"), 1});
  host::HostUser ann;
  ann.workDirectory = "C:\\work\\ann\\";
  // No queue file exists yet, so the name is the default one, while the folders take their
  // spelling from the disk: "work\ann" becomes WORK/ANN.
  EXPECT_EQ(host::QueueFilePath(config, ann), dir.File("bbs/WORK/ANN/lfqueue.tmp"));
  // Once a file exists under another letter case, its spelling wins over the default.
  dir.Write("bbs/WORK/ANN/LFQUEUE.TMP", "");
  EXPECT_EQ(host::QueueFilePath(config, ann), dir.File("bbs/WORK/ANN/LFQUEUE.TMP"));
}

TEST(DownloadQueue, WhatDidNotArriveAndWasNotRefusedGoesBack) {
  std::vector<host::HandOver> downloads(6);
  for (std::size_t i = 0; i < downloads.size(); ++i)
    downloads[i].fileId = static_cast<std::uint32_t>(10 + i);
  host::TransferReport report;
  for (host::TransferOutcome o :
       {host::TransferOutcome::kArrived, host::TransferOutcome::kSkipped,
        host::TransferOutcome::kFailed, host::TransferOutcome::kNotSent,
        host::TransferOutcome::kNotAvailable, host::TransferOutcome::kNotSent})
    report.files.emplace_back().outcome = o;
  // Outcomes pair with downloads by position, so ids 10 to 15 meet them in the order listed. 10
  // arrived and 14 was not available; the other four go back in their old order.
  EXPECT_EQ(host::NotDelivered(downloads, &report), (std::vector<std::uint32_t>{11, 12, 13, 15}));
  // No transfer at all: every file goes back.
  EXPECT_EQ(host::NotDelivered(std::span(downloads).first(2), nullptr),
            (std::vector<std::uint32_t>{10, 11}));
}

}  // namespace
