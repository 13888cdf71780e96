/*
 * Checks the status texts at three levels. The first three tests give record counts to the text
 * functions and compare whole sentences, WholeRecordsOnly checks how a file length becomes a
 * record count, and the last test drives UpdateStatusLines over real files, where both steps must
 * agree. Each test is a table of cases, so a new boundary is a new row.
 */
#include "results/status_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lorvexfile/lorvex_file.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

TEST(StatusLinesTest, QueueLines) {
  struct Case {
    std::uint32_t entries;
    const char* text;
  } cases[] = {
      {0, "Download queue is empty."},
      {1, "There is 1 file in the download queue."},
      {2, "There are 2 files in the download queue."},
      {3, "There are 3 files in the download queue."},
      {65536, "There are 65536 files in the download queue."},
      {UINT32_MAX, "There are 4294967295 files in the download queue."},
  };
  for (const Case& c : cases) EXPECT_EQ(QueueStatusText(c.entries), c.text) << c.entries;
}

TEST(StatusLinesTest, SearchLines) {
  // The maximum note needs a nonzero count exactly equal to the cap: 100 of 100 has it, while 150
  // of 100 and 0 of 0 do not.
  struct Case {
    std::int32_t records;
    std::int32_t maxResults;
    const char* text;
  } cases[] = {
      {0, 100, "No matches for specified search."},
      {1, 100, "Search netted 1 match."},
      {42, 100, "Search netted 42 matches."},
      {100, 100, "Search netted 100 matches (maximum return)."},
      {1, 1, "Search netted 1 match (maximum return)."},
      {150, 100, "Search netted 150 matches."},  // resumed under a lower cap
      {0, 0, "No matches for specified search."},
      {INT32_MAX, INT32_MAX, "Search netted 2147483647 matches (maximum return)."},
  };
  for (const Case& c : cases) {
    const std::string text = SearchStatusText(c.records, c.maxResults);
    EXPECT_EQ(text, c.text) << c.records << " of " << c.maxResults;
    // Under 64 characters, so the text and its NUL fit in 64 bytes even with the ten digits of
    // INT32_MAX.
    EXPECT_LT(text.size(), 64u);
  }
}

// A search stopped by a match it could not store: the records it did store, and no claim
// that the search was complete.
TEST(StatusLinesTest, CutShortSearch) {
  struct Case {
    std::int32_t records;
    const char* text;
  } cases[] = {{0, "Search cut short: 0 matches stored."},
               {1, "Search cut short: 1 match stored."},
               {31, "Search cut short: 31 matches stored."},
               {INT32_MAX, "Search cut short: 2147483647 matches stored."}};
  for (const Case& c : cases) {
    const std::string text = CutShortStatusText(c.records);
    EXPECT_EQ(text, c.text);
    EXPECT_LT(text.size(), 64u);
  }
}

TEST(StatusLinesTest, WholeRecordsOnly) {
  // A record takes 132 bytes and a partial one does not count: 131 gives 0, and 265 gives 2 like
  // 264. A negative length counts as empty, and INT64_MAX / 132, too large for 32 bits, must stop
  // at INT32_MAX.
  struct Case {
    std::int64_t length;
    std::int32_t records;
  } cases[] = {{-1, 0}, {0, 0}, {131, 0}, {132, 1}, {264, 2}, {265, 2}, {INT64_MAX, INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(WholeResultRecords(c.length), c.records) << c.length;
}

// UpdateStatusLines over files of given lengths (-1: no file).
TEST(StatusLinesTest, UpdateCountsBothFiles) {
  // Queue entries take four bytes and a partial one is dropped: 12 bytes are 3 files, 7 bytes are
  // 1, 3 bytes are none.
  struct Case {
    long queueBytes;
    long resultBytes;
    std::int32_t maxResults;
    const char* queueStatus;
    const char* searchStatus;
    std::int32_t resultCount;
  } cases[] = {
      {-1, -1, 100, "Download queue is empty.", "No matches for specified search.", 0},
      {0, 0, 100, "Download queue is empty.", "No matches for specified search.", 0},
      {12, 264, 100, "There are 3 files in the download queue.", "Search netted 2 matches.", 2},
      {7, 265, 2, "There is 1 file in the download queue.",
       "Search netted 2 matches (maximum return).", 2},
      {3, 131, 100, "Download queue is empty.", "No matches for specified search.", 0},
  };
  testutil::TempDir dir;
  FakeHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.queueBytes) + " queue bytes, " + std::to_string(c.resultBytes) +
                 " result bytes");
    // The cases share one directory, so a length of -1 means "no file" only if the files of the
    // case before are gone.
    std::filesystem::remove(dir.File("lfqueue.tmp"));
    std::filesystem::remove(dir.File("lfresult.tmp"));
    if (c.queueBytes >= 0) dir.Write("lfqueue.tmp", std::string(c.queueBytes, '\x01'));
    if (c.resultBytes >= 0) dir.Write("lfresult.tmp", std::string(c.resultBytes, '\x02'));
    LorvexFile file(7);
    std::strcpy(file.queuePath, dir.File("lfqueue.tmp").c_str());
    std::strcpy(file.resultPath, dir.File("lfresult.tmp").c_str());
    file.maxResults = c.maxResults;
    // No case expects 99 or a selection of 3, so the checks below pass only if the update writes
    // both fields.
    file.resultCount = 99;
    file.selectedIndex = 3;
    host.Clear();  // the object's creation
    file.UpdateStatusLines();
    EXPECT_STREQ(file.queueStatus, c.queueStatus);
    EXPECT_STREQ(file.searchStatus, c.searchStatus);
    EXPECT_EQ(file.resultCount, c.resultCount);
    EXPECT_EQ(file.selectedIndex, -1);
    // The update must get by without calling any host service.
    EXPECT_TRUE(host.calls().empty());
  }
}

}  // namespace
