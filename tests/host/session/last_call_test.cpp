#include "host/session/last_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "util/host_stamp.h"

namespace {

namespace fs = std::filesystem;

const std::int32_t kStamp = *HostStamp(2026, 12, 28, 14, 2);

TEST(LastCall, TheStampsTextIsOneExactLine) {
  const struct {
    std::string text;
    std::optional<std::int32_t> stamp;
  } rows[] = {
      {"2026-12-28 14:02\n", kStamp},      {"2026-12-28 14:02", kStamp},
      {"2026-12-28 14:02\r\n", kStamp},    {"2026-12-28 14:02\n\n", std::nullopt},
      {" 2026-12-28 14:02", std::nullopt}, {"2026-12-28T14:02", std::nullopt},
      {"2026-12-28 14:2", std::nullopt},   {"2026-1x-28 14:02", std::nullopt},
      {"2026-02-30 14:02", std::nullopt},  // no such day
      {"2026-12-28 24:00", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(host::ParseLastCall(row.text), row.stamp) << row.text;
  EXPECT_EQ(host::LastCallText(kStamp), "2026-12-28 14:02\n");
}

TEST(LastCall, WrittenByRenameNeverThroughALink) {
  testutil::TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_EQ(host::ReadLastCall(folder), std::nullopt);  // a first call
  ASSERT_TRUE(host::WriteLastCall(folder, kStamp));
  EXPECT_EQ(dir.Read(host::kLastCallFile), "2026-12-28 14:02\n");
  EXPECT_EQ(host::ReadLastCall(folder), kStamp);

  // A link in the file's place is not read, and is replaced rather than written through; a
  // temporary file a crashed process of this number left is no obstacle.
  dir.Write("target.txt", "2020-01-01 00:00\n");
  fs::remove(dir.path() / host::kLastCallFile);
  fs::create_symlink(dir.path() / "target.txt", dir.path() / host::kLastCallFile);
  EXPECT_EQ(host::ReadLastCall(folder), std::nullopt);
  dir.Write(std::string(host::kLastCallFile) + "." + std::to_string(getpid()) + ".tmp", "stale");
  ASSERT_TRUE(host::WriteLastCall(folder, kStamp + 1));
  EXPECT_FALSE(fs::is_symlink(dir.path() / host::kLastCallFile));
  EXPECT_EQ(host::ReadLastCall(folder), kStamp + 1);
  EXPECT_EQ(dir.Read("target.txt"), "2020-01-01 00:00\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "a temporary file was left behind";

  // Too long to be a stamp, or not a regular file: none.
  dir.Write(host::kLastCallFile, std::string(100, '2'));
  EXPECT_EQ(host::ReadLastCall(folder), std::nullopt);
  fs::remove(dir.path() / host::kLastCallFile);
  fs::create_directory(dir.path() / host::kLastCallFile);
  EXPECT_EQ(host::ReadLastCall(folder), std::nullopt);
  EXPECT_FALSE(host::WriteLastCall(folder, kStamp));
  EXPECT_FALSE(host::WriteLastCall(folder + "/missing", kStamp));
}

TEST(LastCall, AFirstCallLooksBackThirtyDays) {
  const std::int32_t now = *HostStamp(2027, 1, 3, 11, 34);
  EXPECT_EQ(host::NewFilesSince(std::nullopt, now), *HostStamp(2026, 12, 4, 11, 34));
  EXPECT_EQ(host::NewFilesSince(kStamp, now), kStamp);
  // A stamp ahead of the clock does not hide the files until then.
  EXPECT_EQ(host::NewFilesSince(now + 5000, now), now);
}

}  // namespace
