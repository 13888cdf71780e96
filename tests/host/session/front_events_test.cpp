/*
 * Exercises the two functions that turn what a session has gathered into what a front shows:
 * TellCallEvents, which returns log lines, rings the bell, hands out previews and fills the status
 * line, and PreviewWindow, which builds a window of lines. The first test calls TellCallEvents
 * repeatedly with one CallEventsTold, which carries what was already told from call to call.
 */
#include "host/session/front_events.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(FrontEvents, EachEventIsToldOnceInOrderInTheUsersWords) {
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
  // Download 20 keeps its record's default id, so the two ids differ and it is told as having no
  // record. Download 21 has matching ids and is told with name and size.
  s.downloads[1].fileId = s.downloads[1].record.fileId = 21;
  s.downloads[1].record.name = "chess88.zip";
  s.downloads[1].record.fileSize = 3606;
  s.refusedDownloads = {{30, "chess99.zip", false, "file 30: gone"}};
  EXPECT_EQ(tell(),
            (std::vector<std::string>{
                "sound: filedone.wav", "sound: queue.wav", "download taken: 20 (no record)",
                "download taken: 21 chess88.zip (3606 bytes)", "download refused: file 30: gone"}));
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(previews, (std::vector<std::uint32_t>{7, 3}));
  EXPECT_TRUE(s.pendingSounds.empty());
  EXPECT_TRUE(s.pendingPreviews.empty());
  const std::string line = status.Text(nullptr, false, 400);
  // Only the download with a record is named to the user. 3606 bytes is about 3.5 KB and shows as
  // 4 KB.
  EXPECT_EQ(line,
            " Ready for download: chess88.zip (4 KB).  chess99.zip is not available at the "
            "moment.");

  // Nothing new: nothing told again, no refusal returned twice.
  status.NextKey();
  EXPECT_TRUE(tell().empty());
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(status.Text(nullptr, false, 400).find("Ready"), std::string::npos);
  s.refusedDownloads.push_back({31, "gnuchess.zip", true, "file 31: no right"});
  EXPECT_EQ(tell(), std::vector<std::string>{"download refused: file 31: no right"});
  EXPECT_NE(status.Text(nullptr, false, 400).find("You may not download gnuchess.zip."),
            std::string::npos);
  // The count runs over all calls: one refusal from the first round and one added later.
  EXPECT_EQ(told.refusals, 2u);
}

TEST(FrontEvents, PreviewWindowHoldsTheFilesLinesInTheUsersWords) {
  const host::HostConfig config;  // no database: the preview says so
  const host::HostFiles files = host::HostFiles::From(config);
  std::string log;
  const host::Preview p = PreviewWindow(files, 42, log);
  EXPECT_EQ(p.title, "Preview");
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0], "This file is not in the file list any more.");
  // The log gets the technical reason, while the window holds only the plain sentence.
  EXPECT_EQ(log,
            "preview of file 42 (content not shown: file 42 is not in the host database (no data "
            "folder))");
}

}  // namespace
}  // namespace host
