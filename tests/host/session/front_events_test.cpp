#include "host/session/front_events.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(FrontEvents, EachEventIsToldOnceInOrderAndNewRefusalsAreReturned) {
  host::HostSession s;
  host::StatusLine status;
  CallEventsTold told;
  int bells = 0;
  std::vector<std::uint32_t> previews;
  auto tell = [&] {
    return TellCallEvents(
        s, status, told, [&] { ++bells; }, [&](std::uint32_t id) { previews.push_back(id); });
  };
  s.pendingSounds = {"filedone.wav", "queue.wav"};
  s.pendingPreviews = {7, 3};
  s.downloads.resize(2);
  s.downloads[0].fileId = 20;
  s.downloads[1].fileId = 21;
  s.refusedDownloads = {{30, "file 30: gone"}};
  EXPECT_EQ(tell(), std::vector<std::string>{"file 30: gone"});
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(previews, (std::vector<std::uint32_t>{7, 3}));
  EXPECT_TRUE(s.pendingSounds.empty());
  EXPECT_TRUE(s.pendingPreviews.empty());
  const std::string line = status.Text(nullptr, false, 400);
  EXPECT_NE(line.find("The host played the sound queue.wav."), std::string::npos) << line;
  EXPECT_NE(line.find("Downloads handed over to the host: 2 (last: 21 "), std::string::npos)
      << line;
  EXPECT_NE(line.find("The host refused the download of file 30: gone."), std::string::npos)
      << line;

  // Nothing new: nothing told again, no refusal returned twice.
  status.NextKey();
  EXPECT_TRUE(tell().empty());
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(status.Text(nullptr, false, 400).find("Downloads"), std::string::npos);
  s.refusedDownloads.push_back({31, "file 31: banned"});
  EXPECT_EQ(tell(), std::vector<std::string>{"file 31: banned"});
  EXPECT_EQ(told.refusals, 2u);
}

TEST(FrontEvents, PreviewWindowHoldsTheFilesLinesAndIsTold) {
  const host::HostConfig config;  // no database: the preview says so
  const host::HostFiles files = host::HostFiles::From(config);
  host::StatusLine status;
  const host::Preview p = PreviewWindow(files, 42, status);
  EXPECT_EQ(p.title, "Preview of file 42");
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0], "File 42 is not in the host database (no data folder).");
  const std::string line = status.Text(nullptr, false, 400);
  EXPECT_NE(line.find("The plug-in asked for a preview of file 42."), std::string::npos) << line;
}

}  // namespace
}  // namespace host
