#include "host/net/transfer.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "host/files/download_count.h"
#include "host/files/downloads.h"
#include "host/files/file_lookup.h"
#include "host/session/delivery.h"
#include "host/session/session.h"
#include "platform/file_faults.h"
#include "support/temp_dir.h"
#include "support/transfer_peer.h"
#include "tools/hgd/hgd_inspect.h"
#include "tools/hgd/hgd_writer.h"

namespace {

using std::chrono::milliseconds;

// The sizes added up, then rounded once: five small files of 910 bytes are 1 KB, not 5.
TEST(Transfer, AnnouncementSaysHowManyFilesAndTheirSize) {
  std::vector<host::TransferFile> files(5);
  for (std::size_t i = 0; i < files.size(); ++i) files[i].size = i < 4 ? 200 : 110;
  EXPECT_EQ(host::AnnouncementText(files), "Sending 5 files, 1 KB, with ZMODEM.");
  files[0].size = 2709ull * 1024;
  EXPECT_EQ(host::AnnouncementText(std::span(files).first(2)),
            "Sending 2 files, 2.6 MB, with ZMODEM.");
  EXPECT_EQ(host::AnnouncementText(std::span(files).last(1)), "Sending 1 file, 1 KB, with ZMODEM.");
}

TEST(Transfer, SizesInKilobytesAndMegabytes) {
  const std::pair<std::uint64_t, const char*> rows[] = {
      {0, "0 KB"},           {1, "1 KB"},    {910, "1 KB"},         {1024, "1 KB"},
      {1025, "2 KB"},        {3606, "4 KB"}, {1048575, "1,024 KB"}, {1048576, "1.0 MB"},
      {10485760, "10.0 MB"}, {2773, "3 KB"}, {2774016, "2.6 MB"},   {1610612736, "1,536.0 MB"}};
  for (const auto& [bytes, text] : rows) EXPECT_EQ(host::SizeText(bytes), text) << bytes;
}

// sz's report lines, fed whole and split at every byte.
TEST(Transfer, SenderReportTellsWhatBecameOfEachFile) {
  const std::string text =
      "Sending: a.bin\r\nBytes Sent:   1024/ 100000   BPS:2606169  ETA 00:00  \r"
      "\r\nBytes Sent: 100000   BPS:41151          \r\n"
      "Sending: b.bin\nsz: skipped: /x/b.bin\n"
      "sz: cannot open /x/c.bin: No such file or directory\n"
      "Sending: d.bin\nBytes Sent:  40960/ 100000   BPS:1 ETA 00:00\r" +
      std::string(3000, 'x') + "\nSending: e.bin\nSending: f.bin\n";
  for (std::size_t split : {text.size(), std::size_t{1}}) {
    host::SenderReport report(5);
    std::vector<std::string> lines;
    const auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t at = 0; at < text.size(); at += split)
      report.Feed(std::span(bytes + at, std::min(split, text.size() - at)), {},
                  [&](const std::string& l) { lines.push_back(l); });
    const auto& f = report.files();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_TRUE(f[0].started && f[0].completed) << split;
    EXPECT_EQ(f[0].bytes, 100000u) << split;
    EXPECT_TRUE(f[1].skipped && !f[1].completed) << split;
    EXPECT_TRUE(f[2].failed && !f[2].started) << split;
    EXPECT_TRUE(f[3].started && !f[3].completed && !f[3].skipped && !f[3].failed) << split;
    EXPECT_TRUE(f[4].started && !f[4].completed) << split;  // "f.bin" names no sixth file
    // Progress lines stay out of the log; an overlong line is cut.
    for (const std::string& l : lines) {
      EXPECT_EQ(l.find(" ETA "), std::string::npos) << l;
      EXPECT_LE(l.size(), 1024u);
    }
    EXPECT_EQ(lines.size(), 9u) << split;
  }
}

// Bytes that a link or a pty could mangle: IAC runs, CR NUL, CR LF, CAN runs, every byte.
std::string AwkwardBytes() {
  std::string s;
  s += std::string(600, '\xFF');
  s += "line\r\nnext\r\0more\r\r\n\n";
  s += std::string(2, '\0');
  s += std::string(10, '\x18');  // more CAN bytes than a cancel needs
  s += "\x18\x18\x18\x18\x18\xFF\xFF\x18\x11\x13\x91\x93\r\x8D";
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  // Runs of the bytes that matter now and then.
  for (std::size_t at = 1000; at + 64 < size; at += 100003) s.replace(at, 64, 64, '\xFF');
  return s;
}

// A BBS in a temporary folder: drive C is DIR/bbs, the database in C:\ZAVEZ\DATA, one library
// in C:\FILES with the files given, ids 1, 2, ...
class TransferBbs : public ::testing::Test {
 protected:
  void Build(const std::vector<std::pair<std::string, std::string>>& files,
             std::uint16_t firstCount = 3, const std::string& downloadRule = "") {
    std::filesystem::create_directories(dir_.path() / "etc");
    std::filesystem::create_directories(dir_.path() / "bbs" / "zavez" / "data");
    std::filesystem::create_directories(dir_.path() / "bbs" / "files");
    std::filesystem::create_directories(dir_.path() / "got");
    auto r = host::ParseHostConfig(
        "[host]\nwindir = etc\n[drives]\nc = bbs\n[user ann]\nworkdir = C:\\WORK\n", "h.ini",
        dir_.path().string());
    ASSERT_TRUE(r) << r.reason();
    config_ = *r;
    hgd::Database db;
    hgd::ConferenceEntry conference;
    conference.conferenceId = 1;
    conference.name = "Main";
    db.conferences.push_back(conference);
    hgd::LibraryEntry lib;
    lib.libraryId = 1;
    lib.conferenceId = 1;
    lib.name = "Files";
    lib.path = "C:\\FILES";
    lib.access.download = downloadRule;
    db.libraries.push_back(lib);
    for (std::size_t i = 0; i < files.size(); ++i) {
      hgd::FileEntry f;
      f.fileId = static_cast<std::uint32_t>(i + 1);
      f.libraryId = 1;
      f.downloadCount = i == 0 ? firstCount : static_cast<std::uint16_t>(i);
      f.name = files[i].first;
      f.fileSize = static_cast<std::uint32_t>(files[i].second.size());
      f.shortDesc = "a file";
      db.files.push_back(f);
      dir_.Write("bbs/files/" + files[i].first, files[i].second);
      ids_.push_back(f.fileId);
      counts_.push_back(f.downloadCount);
    }
    hgd::DatabaseImages images = hgd::BuildImages(db);
    ASSERT_TRUE(images.errors.empty());
    ASSERT_EQ(hgd::WriteDatabase(images, dir_.File("bbs/zavez/data")), "");
    files_ = files;
    // Each file handed over as the gate checks it, before a test changes anything on disk.
    const host::FileAccess access(config_);
    for (std::uint32_t id : ids_) {
      platform::Result<host::HandOver> h = access.Locate(id);
      ASSERT_TRUE(h) << h.reason();
      queued_.push_back(std::move(*h));
    }
  }

  // Delivers the files to an rz caller; the caller's side runs on its own thread.
  host::TransferReport Deliver(testutil::RzCaller& caller, bool binary = true,
                               const host::HostUser* user = nullptr) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    caller.dir = dir_.File("got");
    std::thread peer([&] { caller.Run(pair[1]); });
    testutil::SocketLink link(pair[0], binary);
    host::TransferOptions o;
    o.user = "ann";
    o.node = 2;
    o.log = [&](const std::string& line) { log_.push_back(line); };
    const host::FileAccess access(config_);
    host::TransferReport report = host::DeliverDownloads(link, access, queued_, o, user);
    ended_ = std::chrono::steady_clock::now();
    close(pair[0]);
    peer.join();
    enterCalls_ = link.enterCalls;
    leaveCalls_ = link.leaveCalls;
    return report;
  }

  std::optional<host::FileInfo> Record(std::uint32_t id) {
    const std::vector<std::uint8_t> bytes = dir_.ReadBytes("bbs/zavez/data/file.hgd");
    return host::FindFileRecord(bytes, id);
  }
  std::int32_t LastDownload(std::uint32_t id) {
    const std::optional<host::FileInfo> record = Record(id);
    return record ? record->lastDownloadDate : -1;
  }
  void ExpectDatabaseChecks() {
    const hgd::Inspection check = hgd::Inspect(hgd::ReadDatabaseFiles(dir_.File("bbs/zavez/data")));
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  }
  std::string Log() const {
    std::string all;
    for (const std::string& l : log_) all += l + "\n";
    return all;
  }

  testutil::TempDir dir_;
  host::HostConfig config_;
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::uint32_t> ids_;
  std::vector<host::HandOver> queued_;
  std::vector<std::uint16_t> counts_;
  std::vector<std::string> log_;
  std::chrono::steady_clock::time_point ended_;
  int enterCalls_ = 0, leaveCalls_ = 0;
};

// CR LF, CR NUL and a run of CAN bytes, with nothing else between.
constexpr char kCrLfBytes[] = "a\r\nb\r\0c\r\n\r\n\x18\x18\x18\x18\x18\x18";
const std::string kCrLf(kCrLfBytes, sizeof kCrLfBytes - 1);

TEST_F(TransferBbs, EveryFileArrivesByteForByteAndIsCounted) {
  Build({{"AWKWARD.BIN", AwkwardBytes()},
         {"EMPTY.TXT", ""},
         {"BIG.ZIP", RandomBytes(10u << 20, 7)},
         {"CRLF.TXT", kCrLf}},
        65535);
  const std::optional<std::int32_t> before = host::NowHostStamp();
  testutil::RzCaller caller;
  const host::TransferReport report = Deliver(caller);
  ASSERT_EQ(report.files.size(), 4u);
  EXPECT_TRUE(report.binary);
  EXPECT_FALSE(report.cancelled || report.dropped) << Log();
  EXPECT_EQ(enterCalls_, 1);
  EXPECT_EQ(leaveCalls_, 1);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    SCOPED_TRACE(files_[i].first);
    EXPECT_EQ(report.files[i].outcome, host::TransferOutcome::kArrived) << Log();
    EXPECT_EQ(report.files[i].bytes, files_[i].second.size());
    const std::optional<std::string> got = dir_.Read("got/" + files_[i].first);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == files_[i].second) << got->size() << " bytes of " << files_[i].second.size();
    const std::optional<host::FileInfo> record = Record(ids_[i]);
    ASSERT_TRUE(record);
    // One more each; 65535 stays.
    EXPECT_EQ(record->downloadCount, i == 0 ? 65535 : counts_[i] + 1);
    EXPECT_GE(LastDownload(ids_[i]), *before);
    EXPECT_LE(LastDownload(ids_[i]), *host::NowHostStamp());
    EXPECT_NE(
        Log().find("transfer: user ann, node 2, file " + std::to_string(ids_[i]) + " " +
                   files_[i].first + ", " + std::to_string(files_[i].second.size()) + " bytes, "),
        std::string::npos)
        << Log();
  }
  EXPECT_NE(Log().find(" -vv -b -- "), std::string::npos) << Log();
  EXPECT_EQ(Log().find(" ETA "), std::string::npos) << Log();  // no progress lines
  // The caller was told before and after.
  EXPECT_NE(caller.tail.find("BIG.ZIP: arrived.\r\n"), std::string::npos) << caller.tail;
  ExpectDatabaseChecks();
}

TEST_F(TransferBbs, ACancelInTheSecondFileSendsNoMore) {
  Build({{"FIRST.TXT", AwkwardBytes()},
         {"SECOND.ZIP", RandomBytes(10u << 20, 8)},
         {"THIRD.TXT", "third"}});
  testutil::RzCaller caller;
  caller.cancelAfter = files_[0].second.size() + (2u << 20);
  const host::TransferReport report = Deliver(caller);
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_EQ(report.files[1].outcome, host::TransferOutcome::kNotSent) << Log();
  EXPECT_EQ(report.files[2].outcome, host::TransferOutcome::kNotSent) << Log();
  EXPECT_EQ(Record(1)->downloadCount, counts_[0] + 1);
  EXPECT_EQ(Record(2)->downloadCount, counts_[1]);
  EXPECT_EQ(Record(3)->downloadCount, counts_[2]);
  EXPECT_EQ(LastDownload(3), kNoDate);
  EXPECT_EQ(leaveCalls_, 1);
  EXPECT_NE(caller.tail.find("SECOND.ZIP: not sent.\r\n"), std::string::npos) << caller.tail;
  ExpectDatabaseChecks();
}

TEST_F(TransferBbs, ADroppedConnectionEndsSzSoon) {
  Build({{"HUGE.ZIP", RandomBytes(10u << 20, 9)}, {"NEXT.TXT", "next"}});
  testutil::RzCaller caller;
  caller.dropAfter = 1u << 20;
  const host::TransferReport report = Deliver(caller);
  EXPECT_TRUE(report.dropped);
  ASSERT_NE(caller.droppedAt, std::chrono::steady_clock::time_point{});
  // sz has been reaped when Deliver returns.
  EXPECT_LT(ended_ - caller.droppedAt, std::chrono::seconds(10));
  EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kNotSent);
  EXPECT_EQ(report.files[1].outcome, host::TransferOutcome::kNotSent);
  EXPECT_EQ(Record(1)->downloadCount, counts_[0]);
  EXPECT_EQ(leaveCalls_, 0);
}

// A terminal without ZMODEM (telnet) shows sz's header and never answers it; the caller's
// keys meanwhile are no answer. The transfer ends after the wait, nothing counted, and the
// caller reads why and which clients can.
TEST_F(TransferBbs, ATerminalThatNeverAnswersIsToldWhichClientsCan) {
  Build({{"ONE.TXT", "one"}, {"TWO.ZIP", RandomBytes(1u << 16, 3)}});
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string shown;
  std::thread terminal([&] {
    char buffer[4096];
    bool typed = false;
    for (;;) {
      const ssize_t n = read(pair[1], buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
      if (!typed && shown.find("**") != std::string::npos) {
        typed = write(pair[1], "\r\r", 2) == 2;  // the caller presses Enter, puzzled
      }
    }
  });
  testutil::SocketLink link(pair[0], true);
  host::TransferOptions o;
  o.answerWait = std::chrono::milliseconds(1500);
  o.log = [&](const std::string& line) { log_.push_back(line); };
  const host::FileAccess access(config_);
  const auto start = std::chrono::steady_clock::now();
  const host::TransferReport report = host::DeliverDownloads(link, access, queued_, o);
  const auto took = std::chrono::steady_clock::now() - start;
  shutdown(pair[0], SHUT_WR);
  terminal.join();
  close(pair[0]);
  close(pair[1]);
  EXPECT_TRUE(report.noAnswer) << Log();
  EXPECT_FALSE(report.dropped || report.cancelled);
  EXPECT_LT(took, std::chrono::seconds(10));
  for (const host::FileReport& f : report.files)
    EXPECT_EQ(f.outcome, host::TransferOutcome::kNotSent) << f.file.name;
  EXPECT_EQ(Record(1)->downloadCount, counts_[0]);
  EXPECT_NE(shown.find("Your terminal did not start the download."), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\n  set terminal autodownload on\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("TWO.ZIP: not sent.\r\n"), std::string::npos) << shown;
  EXPECT_NE(Log().find("transfer: the caller's terminal did not answer sz's first header"),
            std::string::npos)
      << Log();
}

// The caller's time runs out while the transfer waits: it ends then, long before a silent
// terminal would be given up, the caller's receiver told to abort, nothing counted.
TEST_F(TransferBbs, TheCallersTimeEndsATransfer) {
  Build({{"ONE.TXT", "one"}, {"TWO.ZIP", RandomBytes(1u << 16, 4)}});
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string shown;
  std::thread terminal([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(pair[1], buffer, sizeof buffer)) > 0;)
      shown.append(buffer, static_cast<std::size_t>(n));
  });
  testutil::SocketLink link(pair[0], true);
  host::TransferOptions o;
  o.log = [&](const std::string& line) { log_.push_back(line); };
  const auto start = std::chrono::steady_clock::now();
  o.deadline = start + std::chrono::milliseconds(1000);
  const host::FileAccess access(config_);
  const host::TransferReport report = host::DeliverDownloads(link, access, queued_, o);
  const auto took = std::chrono::steady_clock::now() - start;
  shutdown(pair[0], SHUT_WR);
  terminal.join();
  close(pair[0]);
  close(pair[1]);
  EXPECT_TRUE(report.timeUp) << Log();
  EXPECT_FALSE(report.noAnswer || report.dropped || report.cancelled);
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LT(took, o.answerWait);
  for (const host::FileReport& f : report.files)
    EXPECT_EQ(f.outcome, host::TransferOutcome::kNotSent) << f.file.name;
  EXPECT_EQ(Record(1)->downloadCount, counts_[0]);
  EXPECT_NE(shown.find(std::string(8, '\x18') + std::string(8, '\b')), std::string::npos);
  EXPECT_NE(shown.find("ONE.TXT: not sent.\r\n"), std::string::npos) << shown;
}

TEST_F(TransferBbs, AFileDeletedAfterItWasQueuedIsNotAvailable) {
  Build({{"ONE.TXT", "one\xFF\xFF"}, {"GONE.TXT", "gone"}, {"THREE.TXT", "three"}});
  std::filesystem::remove(dir_.path() / "bbs" / "files" / "GONE.TXT");
  queued_.emplace_back().fileId = 77;  // never checked (a core without a gate took it)
  testutil::RzCaller caller;
  // A client that refuses BINARY: sz escapes control characters.
  const host::TransferReport report = Deliver(caller, false);
  ASSERT_EQ(report.files.size(), 4u);
  EXPECT_FALSE(report.binary);
  EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_EQ(report.files[1].outcome, host::TransferOutcome::kNotAvailable);
  EXPECT_EQ(report.files[2].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_EQ(report.files[3].outcome, host::TransferOutcome::kNotAvailable);
  EXPECT_EQ(dir_.Read("got/ONE.TXT"), "one\xFF\xFF");
  EXPECT_EQ(dir_.Read("got/THREE.TXT"), "three");
  EXPECT_EQ(Record(2)->downloadCount, counts_[1]);
  EXPECT_EQ(Record(3)->downloadCount, counts_[2] + 1);
  EXPECT_NE(Log().find(" -vv -b -e -- "), std::string::npos) << Log();
  EXPECT_NE(Log().find("file 2 GONE.TXT, 0 bytes, 0.00 s, not available"), std::string::npos)
      << Log();
}

TEST_F(TransferBbs, TheDownloadRightIsCheckedAgainBeforeSending) {
  Build({{"ONE.TXT", "one"}}, 3, "SYSOP");
  // The module's reading of the rights: the drives and the profiles as plughost exports them.
  const std::string drive = dir_.File("bbs"), winDir = dir_.File("etc");
  testutil::ScopedEnv driveEnv("LORVEXF_DRIVE_C", drive.c_str());
  testutil::ScopedEnv winDirEnv("LORVEXF_WINDIR", winDir.c_str());
  host::HostUser user = config_.users.front();
  {
    testutil::RzCaller caller;
    const host::TransferReport report = Deliver(caller, true, &user);
    EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kNotAvailable) << Log();
    EXPECT_NE(Log().find("may not download it"), std::string::npos) << Log();
    EXPECT_FALSE(dir_.Read("got/ONE.TXT"));
  }
  user.keys = {"SYSOP"};
  testutil::RzCaller caller;
  EXPECT_EQ(Deliver(caller, true, &user).files[0].outcome, host::TransferOutcome::kArrived)
      << Log();
  EXPECT_EQ(dir_.Read("got/ONE.TXT"), "one");
  EXPECT_EQ(Record(1)->downloadCount, counts_[0] + 1);
}

TEST_F(TransferBbs, CountsAreWrittenInPlaceUnderTheLock) {
  Build({{"A.TXT", "a"}, {"B.TXT", "b"}});
  const std::string fileHgd = dir_.File("bbs/zavez/data/file.hgd");
  const std::vector<std::uint8_t> before = dir_.ReadBytes("bbs/zavez/data/file.hgd");
  // A missing id changes nothing.
  EXPECT_EQ(host::CountDownload(fileHgd, host::CountTarget{99, 0, {}}, 1000).reason(),
            "no record with that id; nothing counted");
  EXPECT_EQ(dir_.ReadBytes("bbs/zavez/data/file.hgd"), before);
  // Another node holding the lock: this one waits, then gives up without writing.
  {
    const int held = open(host::CountLockPath(fileHgd).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(
        host::CountDownload(fileHgd, host::CountTarget{2, 0, {}}, 1000, milliseconds(50)).reason(),
        "the count lock stayed taken");
    close(held);
  }
  EXPECT_EQ(dir_.ReadBytes("bbs/zavez/data/file.hgd"), before);
  const std::int32_t stamp = 739000 * 1440 + 61;
  EXPECT_TRUE(host::CountDownload(fileHgd, host::CountTarget{2, 0, {}}, stamp));
  const std::vector<std::uint8_t> after = dir_.ReadBytes("bbs/zavez/data/file.hgd");
  ASSERT_EQ(after.size(), before.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  EXPECT_LE(changed, 6u);  // the 2 count bytes and the 4 date bytes, no more
  EXPECT_EQ(Record(2)->downloadCount, counts_[1] + 1);
  EXPECT_EQ(LastDownload(2), stamp);
  EXPECT_EQ(Record(1)->downloadCount, counts_[0]);
  EXPECT_NE(host::CountDownload(dir_.File("nothing/file.hgd"), host::CountTarget{2, 0, {}}, stamp)
                .reason()
                .find("file.hgd cannot be opened for writing"),
            std::string::npos);
  ExpectDatabaseChecks();
}

TEST_F(TransferBbs, DownloadsAreCopiedIntoAFolder) {
  Build({{"A.TXT", "alpha\xFF"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}});
  std::filesystem::remove(dir_.path() / "bbs" / "files" / "B.TXT");
  // A file swapped for a link after the check is not copied through the link.
  dir_.Write("secret", "the secret");
  std::filesystem::remove(dir_.path() / "bbs" / "files" / "C.TXT");
  std::filesystem::create_symlink(dir_.path() / "secret", dir_.path() / "bbs" / "files" / "C.TXT");
  std::ostringstream out;
  EXPECT_FALSE(host::CopyDownloads(queued_, dir_.File("got"), out));
  EXPECT_EQ(dir_.Read("got/A.TXT"), "alpha\xFF");
  EXPECT_FALSE(dir_.Read("got/B.TXT"));
  EXPECT_FALSE(dir_.Read("got/C.TXT"));
  EXPECT_NE(out.str().find("file 3 C.TXT not copied: not available (\"C.TXT\" in the library's "
                           "folder C:\\FILES is no longer a regular file"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("copied file 1 to "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("file 2 B.TXT not copied: not available"), std::string::npos)
      << out.str();
}

// Someone who can write into a file area swaps files between the check and the send: a
// symbolic link to a file outside every area, another regular file under the same name. The
// caller gets the checked file's bytes or a refusal, never the other file, and the log says
// which.
TEST_F(TransferBbs, AFileSwappedAfterTheCheckIsNeverSentInItsPlace) {
  Build({{"ONE.TXT", "one"}, {"TWO.TXT", "two"}, {"KEPT.TXT", "kept"}});
  dir_.Write("secret", "the secret");
  const std::filesystem::path area = dir_.path() / "bbs" / "files";
  std::filesystem::remove(area / "ONE.TXT");
  std::filesystem::create_symlink(dir_.path() / "secret", area / "ONE.TXT");
  dir_.Write("bbs/files/TWO.new", "other");
  std::filesystem::rename(area / "TWO.new", area / "TWO.TXT");
  testutil::RzCaller caller;
  const host::TransferReport report = Deliver(caller);
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kNotAvailable);
  EXPECT_EQ(report.files[1].outcome, host::TransferOutcome::kNotAvailable);
  EXPECT_EQ(report.files[2].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_FALSE(dir_.Read("got/ONE.TXT"));
  EXPECT_FALSE(dir_.Read("got/TWO.TXT"));
  EXPECT_EQ(dir_.Read("got/KEPT.TXT"), "kept");
  EXPECT_EQ(caller.tail.find("the secret"), std::string::npos);
  EXPECT_EQ(caller.tail.find("other"), std::string::npos);
  EXPECT_NE(Log().find("file 1 ONE.TXT, 0 bytes, 0.00 s, not available (\"ONE.TXT\" in the "
                       "library's folder C:\\FILES is no longer a regular file"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("file 2 TWO.TXT, 0 bytes, 0.00 s, not available (\"TWO.TXT\" in the "
                       "library's folder C:\\FILES is not the file checked"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Record(1)->downloadCount, counts_[0]);
  EXPECT_EQ(Record(3)->downloadCount, counts_[2] + 1);
}

// sz reports each file by its name on lines of its own; a name with a control character
// (an escape sequence, a line end) would mix with them, so such a file is not sent and the
// others are.
TEST_F(TransferBbs, AFileWhoseNameHoldsAControlCharacterIsNotSent) {
  Build({{"ESC\x1b[2J.TXT", "escape"}, {"LINE\nEND.TXT", "line end"}, {"PLAIN.TXT", "plain"}});
  testutil::RzCaller caller;
  const host::TransferReport report = Deliver(caller);
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kNotAvailable) << Log();
  EXPECT_EQ(report.files[1].outcome, host::TransferOutcome::kNotAvailable) << Log();
  EXPECT_EQ(report.files[2].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_EQ(dir_.Read("got/PLAIN.TXT"), "plain");
  EXPECT_EQ(Record(1)->downloadCount, counts_[0]);
  EXPECT_EQ(Record(2)->downloadCount, counts_[1]);
  EXPECT_EQ(Record(3)->downloadCount, counts_[2] + 1);
}

// Once a file is open for the sender, no name in the area matters any more: sz opens the
// file through the transfer's own folder, so a swap after the last check still sends the
// bytes that were checked.
TEST_F(TransferBbs, ASwapAfterTheFileIsOpenSendsTheCheckedBytes) {
  Build({{"ONE.TXT", "checked bytes"}});
  const std::vector<host::TransferFile> open = host::OpenDownloads(queued_);
  ASSERT_TRUE(open[0].file) << open[0].reason;
  dir_.Write("secret", "the secret");
  const std::filesystem::path area = dir_.path() / "bbs" / "files";
  std::filesystem::remove(area / "ONE.TXT");
  std::filesystem::create_symlink(dir_.path() / "secret", area / "ONE.TXT");
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  testutil::RzCaller caller;
  caller.dir = dir_.File("got");
  std::thread peer([&] { caller.Run(pair[1]); });
  testutil::SocketLink link(pair[0], true);
  host::TransferOptions o;
  o.log = [&](const std::string& line) { log_.push_back(line); };
  o.privateRoot = dir_.File("private");
  std::filesystem::create_directories(o.privateRoot);
  const host::TransferReport report = host::SendFiles(link, open, o);
  close(pair[0]);
  peer.join();
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_EQ(dir_.Read("got/ONE.TXT"), "checked bytes");
  // sz was given a name in the transfer's folder, which is gone with it.
  EXPECT_NE(Log().find(" -- " + o.privateRoot + "/lorvexf-send-"), std::string::npos) << Log();
  EXPECT_TRUE(std::filesystem::is_empty(o.privateRoot));
}

// The count writes at the place the hand-over found the record while file.hgd is the file
// walked then; for another file.hgd (a rebuild renamed a new one into place) it looks the id
// up once. Two records holding one id tell the two ways apart.
TEST_F(TransferBbs, TheCountWritesAtTheRecordsPlaceInTheFileWalked) {
  Build({{"A.TXT", "a"}, {"B.TXT", "b"}});
  const std::string fileHgd = dir_.File("bbs/zavez/data/file.hgd");
  const std::int64_t second = queued_[1].recordOffset;
  // Record 2 now says it is file 1 too: a walk finds the first record, the place the second.
  {
    std::vector<std::uint8_t> bytes = dir_.ReadBytes("bbs/zavez/data/file.hgd");
    platform::StoreU32(bytes, static_cast<std::size_t>(second), 1);
    dir_.Write("bbs/zavez/data/file.hgd", bytes);  // in place: the same file
  }
  platform::FileIdentity now;
  ASSERT_TRUE(
      platform::File::OpenHostPath(fileHgd.c_str(), platform::OpenMode::kRead).Identity(&now));
  const auto countAt = [&](std::int64_t offset) {
    const std::vector<std::uint8_t> bytes = dir_.ReadBytes("bbs/zavez/data/file.hgd");
    return FileHostFields::Decode(
               std::span(bytes).subspan(static_cast<std::size_t>(offset)).first<47>())
        .downloadCount;
  };
  const std::int64_t first = queued_[0].recordOffset;
  const std::uint16_t firstBefore = countAt(first), secondBefore = countAt(second);
  EXPECT_TRUE(host::CountDownload(fileHgd, host::CountTarget{1, second, now}, 1000));
  EXPECT_EQ(countAt(second), secondBefore + 1);
  EXPECT_EQ(countAt(first), firstBefore);
  // Another database (no identity, or another inode): the id is looked up.
  EXPECT_TRUE(host::CountDownload(fileHgd, host::CountTarget{1, second, {}}, 1000));
  EXPECT_EQ(countAt(first), firstBefore + 1);
  EXPECT_EQ(countAt(second), secondBefore + 1);
}

// From the gate to the count file.hgd is read once per file: the gate's walk; the count opens
// it again by its path to write (the test above shows it writes at the place found) and the
// delivery line, the status line and the delivery read the hand-over record.
class CountingOpens : public platform::FileFaults {
 public:
  bool FailOpen(std::string_view path, platform::OpenMode mode) override {
    if (path.ends_with("file.hgd")) ++(mode == platform::OpenMode::kReadWrite ? writes : reads);
    return false;
  }
  std::int64_t LimitRead(std::size_t size) override { return static_cast<std::int64_t>(size); }
  std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
  bool FailDelete(std::string_view) override { return false; }
  int reads = 0, writes = 0;
};

TEST_F(TransferBbs, FileHgdIsReadOncePerFileFromTheGateToTheCount) {
  Build({{"A.TXT", "a"}, {"B.TXT", "b"}});
  const std::string drive = dir_.File("bbs"), winDir = dir_.File("etc");
  testutil::ScopedEnv driveEnv("LORVEXF_DRIVE_C", drive.c_str());
  testutil::ScopedEnv winDirEnv("LORVEXF_WINDIR", winDir.c_str());
  CountingOpens opens;
  platform::SetFileFaults(&opens);
  host::HostCore core(
      [](std::uint32_t, void*) {
        return host::DialogTemplateResult(platform::Failure{"no dialogs"});
      },
      nullptr);
  core.SetDownloadGate(host::DownloadGateFor(config_));
  host::HostSession& s = core.Open(1, config_.users.front());
  for (std::uint32_t id : ids_) core.QueueDownload(1, id);
  core.QueueDownload(1, ids_[0]);  // named again: taken once, not looked up
  EXPECT_EQ(opens.reads, 2);
  ASSERT_EQ(s.downloads.size(), 2u);
  queued_ = s.downloads;
  testutil::RzCaller caller;
  const host::TransferReport report = Deliver(caller);
  platform::SetFileFaults(nullptr);
  EXPECT_EQ(report.files[0].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_EQ(report.files[1].outcome, host::TransferOutcome::kArrived) << Log();
  EXPECT_EQ(opens.reads, 2);
  EXPECT_EQ(opens.writes, 2);
  EXPECT_EQ(Record(1)->downloadCount, counts_[0] + 1);
}

}  // namespace
