/*
 * Checks how a file id becomes an open file without leaving the configured drive folders, and
 * which files a user may take. Locate goes from the id to the record, its library's folder and the
 * entry on disk, and Open later opens what Locate checked; one test changes the disk between the
 * two calls. The preview and the session's download queue run over the same database. HostBbs
 * comes first in the tests that use it, since it writes the files and sets the environment that
 * the other objects work from.
 */
#include "host/files/file_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <list>

#include "host/files/file_preview.h"
#include "host/session/session.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"

namespace {

namespace fs = std::filesystem;

// A BBS whose drive C is DIR/bbs, with libraries that try to reach out of it:
//   1 C:\FILES\OK (conference 1, which grants download to USER)   2 C:\..\..\..\..\etc
//   3 /proc/self   4 C:\FILES\LINKDIR (a link to DIR/outside)   5 /etc
//   7 C:\FILES\OK in conference 2 (download needs SYSOP)   9 C:\FILES\OK, banned
// New uploads may be taken by SYSOP only (system.hgd).
class HostBbs {
 public:
  // The folders come first because the files, the FIFO, the links and the database are created
  // inside them. Failures are recorded with EXPECT, as ASSERT cannot be used in a constructor.
  HostBbs() {
    const fs::path bbs = dir_.path() / "bbs";
    fs::create_directories(bbs / "FILES" / "OK");
    fs::create_directories(bbs / "DATA");
    fs::create_directories(dir_.path() / "etc");
    fs::create_directories(dir_.path() / "outside");
    dir_.Write("etc/VINTREL.INI", "[Lorvex for File]\nBannedLibs=9\n");
    dir_.Write("etc/ZOVUD.INI", "[ZOVUD]\nDATA=C:\\DATA\n");
    dir_.Write("bbs/FILES/OK/ok.zip", "PK archive bytes");
    dir_.Write("outside/secret.txt", "the host's own secret");
    EXPECT_EQ(mkfifo((bbs / "FILES" / "OK" / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/etc/passwd", bbs / "FILES" / "OK" / "link");
    fs::create_directory_symlink(dir_.path() / "outside", bbs / "FILES" / "LINKDIR");
    WriteDatabase();
    // The relative folders "etc" and "bbs" are taken from the base directory passed last, so
    // windir and drive C lie inside the temporary directory.
    auto r = host::ParseHostConfig(
        "[host]\nwindir = etc\n[drives]\nC = bbs\n[user ann]\nname = Ann\nkeys = USER\n"
        "workdir = C:\\WORK\\ANN\n",
        "h.ini", dir_.path().string());
    EXPECT_TRUE(r) << r.reason();
    if (r) config_ = *r;
    // The module's way to the database: the drives in the environment.
    for (const auto& [name, value] : config_.EnvironmentVariables())
      env_.emplace_back(name.c_str(), value.c_str());
  }

  const host::HostConfig& config() const { return config_; }
  // Needs a successfully parsed configuration, since front() on an empty user list is undefined.
  // It gives Ann, whose one key is USER.
  const host::HostUser& user() const { return config_.users.front(); }
  fs::path path() const { return dir_.path(); }

 private:
  // Writes the four database files that lookups and rights checks need. Records are added first
  // and the block is closed before writing; the writers return an empty string on success, so a
  // failure prints its own message.
  void WriteDatabase() {
    hgd::DbImage libraries(filedb::kLibraryLayout);
    const std::pair<std::uint32_t, const char*> libs[] = {
        {1, "C:\\FILES\\OK"}, {2, "C:\\..\\..\\..\\..\\etc"},
        {3, "/proc/self"},    {4, "C:\\FILES\\LINKDIR"},
        {5, "/etc"},          {7, "C:\\FILES\\OK"},
        {9, "C:\\FILES\\OK"}};
    for (const auto& [id, path] : libs) {
      hgd::LibraryEntry l;
      l.libraryId = id;
      // Library 7 shares its folder with library 1 and differs in the conference alone, so a
      // refusal for its file must come from the rights and not from the path.
      l.conferenceId = id == 7 ? 2 : 1;
      l.path = path;
      l.name = "library " + std::to_string(id);
      libraries.Add(hgd::EncodeLibrary(l));
    }
    libraries.EndBlock();
    hgd::DbImage conferences(filedb::kConferenceLayout);
    for (const auto& [id, download] : {std::pair{1u, "USER"}, std::pair{2u, "SYSOP"}}) {
      hgd::ConferenceEntry c;
      c.conferenceId = id;
      c.access.download = download;
      conferences.Add(hgd::EncodeConference(c));
    }
    conferences.EndBlock();
    hgd::DbImage files(filedb::kFileLayout);
    // Files 10, 18, 19, 20 and 23 all lead to the same ok.zip, reached plainly, through a banned
    // library, through the SYSOP conference, as a new upload and in other letter case. The
    // remaining rows fail on the stored name, the library's folder or the type of the entry.
    const struct {
      std::uint32_t id, library;
      const char* name;
      bool newUpload;
    } rows[] = {{10, 1, "ok.zip", false},
                {11, 1, "/etc/hostname", false},
                {12, 1, "..\\..\\..\\..\\etc\\group", false},
                {13, 3, "environ", false},
                {14, 5, "passwd", false},
                {15, 4, "secret.txt", false},
                {16, 1, "fifo", false},
                {17, 1, "link", false},
                {18, 9, "ok.zip", false},
                {19, 7, "ok.zip", false},
                {20, 1, "ok.zip", true},
                {21, 2, "passwd", false},
                {22, 1, "..", false},
                {23, 1, "OK.ZIP", false},
                {24, 1, "C:passwd", false}};
    for (const auto& r : rows) {
      hgd::FileEntry f;
      f.fileId = r.id;
      f.libraryId = r.library;
      f.isNewUpload = r.newUpload;
      f.name = r.name;
      files.Add(hgd::EncodeFile(f));
    }
    files.EndBlock();
    const std::string data = (dir_.path() / "bbs" / "DATA").string();
    EXPECT_EQ(libraries.WriteTo(data + "/library.hgd"), "");
    EXPECT_EQ(conferences.WriteTo(data + "/conf.hgd"), "");
    EXPECT_EQ(files.WriteTo(data + "/file.hgd"), "");
    hgd::SystemEntry system;
    system.access.downloadNew = "SYSOP";
    EXPECT_EQ(hgd::WriteBytes(data + "/system.hgd", hgd::EncodeSystem(system)), "");
  }

  // Members are destroyed in reverse order: the environment entries go first and the directory
  // last, so the variables do not outlast the folders they point to.
  testutil::TempDir dir_;
  host::HostConfig config_;
  std::list<testutil::ScopedEnv> env_;
};

TEST(FileAccess, AFileIsAPlainNameInsideItsLibrarysFolderWithinTheDrives) {
  HostBbs bbs;
  const host::FileAccess access(bbs.config());
  const platform::Result<host::HandOver> ok = access.Locate(10);
  ASSERT_TRUE(ok) << ok.reason();
  // The stored C:\FILES\OK has become the real folder below the temporary directory.
  EXPECT_EQ(ok->folder->path, (bbs.path() / "bbs" / "FILES" / "OK").string());
  EXPECT_EQ(ok->entryName, "ok.zip");
  EXPECT_EQ(ok->record.name, "ok.zip");
  // The length of "PK archive bytes".
  EXPECT_EQ(ok->size, 16u);
  EXPECT_GT(ok->recordOffset, 0);
  EXPECT_TRUE(host::FileAccess::Open(*ok));
  // Matched without regard to case, as the module's resolver matches.
  ASSERT_TRUE(access.Locate(23));

  // The rows cover each stage of the lookup. 11, 12, 22 and 24 fail on the stored name; 13, 14, 15
  // and 21 on the library's folder, where 15 looks like a path inside drive C but is a link
  // leading out; 16 and 17 on the entry itself. The last two are the ends of the id range, for
  // which no record exists.
  const struct {
    std::uint32_t id;
    const char* reason;
  } refused[] = {
      {11, "its stored name \"/etc/hostname\" is not a plain file name"},
      {12, "its stored name \"..\\..\\..\\..\\etc\\group\" is not a plain file name"},
      {13, "the library's folder /proc/self lies outside every drive folder"},
      {14, "the library's folder /etc lies outside every drive folder"},
      {15, "the library's folder C:\\FILES\\LINKDIR lies outside every drive folder"},
      {16, "\"fifo\" in the library's folder C:\\FILES\\OK is not a regular file"},
      {17, "\"link\" in the library's folder C:\\FILES\\OK is not a regular file"},
      {21, "the library's folder C:\\..\\..\\..\\..\\etc names no folder of this system"},
      {22, "its stored name \"..\" is not a plain file name"},
      {24, "its stored name \"C:passwd\" is not a plain file name"},
      {0, "not in the host database"},
      {4294967295u, "not in the host database"},
  };
  for (const auto& row : refused) {
    const platform::Result<host::HandOver> r = access.Locate(row.id);
    // The message is evaluated only when the check fails, which is when r holds a value, so
    // reading entryName is valid there.
    EXPECT_FALSE(r) << "file " << row.id << " resolved to " << r->entryName;
    EXPECT_EQ(r.reason(), row.reason) << "file " << row.id;
  }
}

TEST(FileAccess, ThePreviewShowsNothingOutsideTheLibraries) {
  HostBbs bbs;
  const host::HostFiles files = host::HostFiles::From(bbs.config());
  // File 16, the FIFO, is left to the next test, which can cope with a preview that waits.
  for (std::uint32_t id : {11u, 12u, 13u, 14u, 15u, 17u, 21u}) {
    std::string all;
    for (const auto& line : files.Preview(id)) all += line + "\n";
    EXPECT_EQ(all.find("root:"), std::string::npos) << "file " << id << ":\n" << all;
    EXPECT_EQ(all.find("own secret"), std::string::npos) << "file " << id << ":\n" << all;
    // This heading catches content that has neither of the two marker texts, such as the host name
    // or an environment block.
    EXPECT_EQ(all.find("First bytes"), std::string::npos) << "file " << id << ":\n" << all;
  }
  // The counterpart: a permitted file does show its content, so the checks above do not pass
  // merely because previews are empty.
  std::string ok;
  for (const auto& line : files.Preview(10)) ok += line + "\n";
  EXPECT_NE(ok.find("PK archive bytes"), std::string::npos) << ok;
}

// Runs the preview on another thread; a preview still waiting after 10 s is a failure, and
// the FIFO it waits on is opened for writing so that it ends.
std::optional<std::vector<std::string>> PreviewWithin10s(const host::HostFiles& files,
                                                         std::uint32_t id, const fs::path& fifo) {
  // The async policy forces a real thread; a deferred call would not start until it was waited
  // for, and wait_for would never report it ready.
  auto preview = std::async(std::launch::async, [&] { return files.Preview(id); });
  if (preview.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return preview.get();
  // Without O_NONBLOCK this open could itself wait for a reader. With it, a FIFO nobody reads
  // gives an error at once, and one with a waiting reader opens; closing it again gives that
  // reader end of file.
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  // The thread uses files and id by reference, so it must be finished before this function
  // returns.
  preview.wait();
  return std::nullopt;
}

TEST(FileAccess, ASpecialFileNeitherHangsNorSwampsThePreview) {
  HostBbs bbs;
  const host::HostFiles files = host::HostFiles::From(bbs.config());
  const fs::path fifo = bbs.path() / "bbs" / "FILES" / "OK" / "fifo";
  const auto content = PreviewWithin10s(files, 16, fifo);
  ASSERT_TRUE(content) << "the preview of a FIFO waited";
  EXPECT_EQ(content->back(),
            "(\"fifo\" in the library's folder C:\\FILES\\OK is not a regular file)");

  // file.hgd itself a FIFO, then the endless /dev/zero.
  const fs::path fileHgd = bbs.path() / "bbs" / "DATA" / "file.hgd";
  // The old file has to go first, since mkfifo fails on an existing name. The HostFiles object was
  // made before the swap, yet the lookup of file 10 now fails, so file.hgd is read at preview
  // time.
  fs::remove(fileHgd);
  ASSERT_EQ(mkfifo(fileHgd.c_str(), 0600), 0);
  const auto fromFifo = PreviewWithin10s(files, 10, fileHgd);
  ASSERT_TRUE(fromFifo) << "the preview waited on a FIFO file.hgd";
  EXPECT_NE(fromFifo->front().find("is not in the host database"), std::string::npos);
  fs::remove(fileHgd);
  fs::create_symlink("/dev/zero", fileHgd);
  const auto fromZero = PreviewWithin10s(files, 10, fileHgd);
  ASSERT_TRUE(fromZero);
  EXPECT_NE(fromZero->front().find("is not in the host database"), std::string::npos);
}

// The open that the preview, the copy and the send use, after someone who can write into
// the area changed it since the check: a swapped file is refused, never opened in its
// place, and a library folder swapped for a link still yields the file checked.
TEST(FileAccess, TheOpenAfterTheCheckGivesTheCheckedFileOrARefusal) {
  HostBbs bbs;
  const host::FileAccess access(bbs.config());
  const fs::path area = bbs.path() / "bbs" / "FILES" / "OK";
  const fs::path zip = area / "ok.zip";
  const fs::path secret = bbs.path() / "outside" / "secret.txt";
  // Truncates an existing file and keeps its identity, which the case written in place relies on.
  // The ASSERTs leave just this lambda, not the test.
  const auto write = [](const fs::path& p, const std::string& text) {
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << p;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  };
  const std::string replaced = "is no longer a regular file (replaced since it was checked)";
  const std::string other = "is not the file checked (replaced or changed since)";
  const struct {
    const char* what;
    std::function<void()> swap;
    std::string reason;
  } cases[] = {
      {"a link out of the area",
       [&] {
         fs::remove(zip);
         fs::create_symlink(secret, zip);
       },
       replaced},
      {"a FIFO",
       [&] {
         fs::remove(zip);
         ASSERT_EQ(mkfifo(zip.c_str(), 0600), 0);
       },
       replaced},
      {"another regular file of the same size renamed over it",
       [&] {
         // The new text is 16 bytes like the old one, so a comparison of sizes alone would not
         // notice the swap.
         write(area / "new", "PK ARCHIVE BYTES");
         fs::rename(area / "new", zip);
       },
       other},
      {"the same file written in place", [&] { write(zip, "the host's own secret"); }, other},
      {"gone", [&] { fs::remove(zip); }, "is gone since it was checked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left. Otherwise write() would follow the link and overwrite
    // secret.txt, or wait without end opening the FIFO for writing.
    fs::remove(zip);
    write(zip, "PK archive bytes");
    // Checked anew in each round, so that the result describes the file just written and the swap
    // falls between check and open.
    const platform::Result<host::HandOver> checked = access.Locate(10);
    ASSERT_TRUE(checked) << checked.reason();
    c.swap();
    const platform::Result<platform::UniqueFd> fd = host::FileAccess::Open(*checked);
    ASSERT_FALSE(fd);
    EXPECT_EQ(fd.reason(), "\"ok.zip\" in the library's folder C:\\FILES\\OK " + c.reason);
  }

  // The library's folder moved away and a link to a folder outside put in its place: the
  // open goes through the folder that was checked.
  fs::remove(zip);
  write(zip, "PK archive bytes");
  const platform::Result<host::HandOver> checked = access.Locate(10);
  ASSERT_TRUE(checked) << checked.reason();
  fs::rename(area, bbs.path() / "bbs" / "FILES" / "MOVED");
  // The same name now exists behind the link with other content, so opening by path would succeed
  // and return the wrong bytes. Getting "PK archive bytes" shows that the open went through the
  // folder held since the check.
  write(bbs.path() / "outside" / "ok.zip", "the host's own secret");
  fs::create_directory_symlink(bbs.path() / "outside", area);
  const platform::Result<platform::UniqueFd> fd = host::FileAccess::Open(*checked);
  ASSERT_TRUE(fd) << fd.reason();
  char got[64] = {};
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(read(fd->get(), got, sizeof got))),
            "PK archive bytes");
}

TEST(FileAccess, TheHandOverTakesOnlyWhatTheUserMayDownload) {
  HostBbs bbs;
  // The test needs no dialogs, so the loader reports a failure for each request, and the log lines
  // are dropped.
  host::HostCore core(
      [](std::uint32_t, void*) {
        return host::DialogTemplateResult(platform::Failure{"no dialogs"});
      },
      [](const std::string&) {});
  // Set before the first QueueDownload, so that every id below passes through it.
  core.SetDownloadGate(host::DownloadGateFor(bbs.config()));
  host::HostSession& s = core.Open(1, bbs.user());
  for (std::uint32_t id : {10u, 0u, 4294967295u, 18u, 19u, 20u, 14u, 16u, 10u})
    core.QueueDownload(1, id);
  // An id named twice is handed over once.
  EXPECT_EQ(host::DownloadIds(s.downloads), (std::vector<std::uint32_t>{10}));
  // Each refusal names the file and says whether the right is missing; the log has the why.
  const std::vector<host::Refusal> refused{
      {0, "", false, "file 0: not in the host database"},
      {4294967295u, "", false, "file 4294967295: not in the host database"},
      {18, "ok.zip", false, "file 18: its library 9 is banned (BannedLibs of VINTREL.INI)"},
      {19, "ok.zip", true, "file 19: user \"Ann\" may not download it"},
      {20, "ok.zip", true, "file 20: user \"Ann\" may not download it (a new upload)"},
      {14, "passwd", false, "file 14: the library's folder /etc lies outside every drive folder"},
      {16, "fifo", false,
       "file 16: \"fifo\" in the library's folder C:\\FILES\\OK is not a regular file"}};
  EXPECT_EQ(s.refusedDownloads, refused);
  // What the user reads: the name and plain words, never an id or a path.
  EXPECT_EQ(host::RefusalText(refused[0]), "A file of your queue is not available at the moment.");
  EXPECT_EQ(host::RefusalText(refused[3]), "You may not download ok.zip.");
  EXPECT_EQ(host::RefusalText(refused[5]), "passwd is not available at the moment.");

  // The rights follow the user's keys as configured: a sysop may take 19 and 20.
  host::HostUser sysop = bbs.user();
  // Replaces the keys instead of adding one, so this user no longer holds USER and loses file 10
  // while gaining 19 and 20.
  sysop.keys = {"SYSOP"};
  const host::FileAccess access(bbs.config());
  EXPECT_TRUE(access.MayDownload(sysop, 19).ok());
  EXPECT_TRUE(access.MayDownload(sysop, 20).ok());
  EXPECT_FALSE(access.MayDownload(sysop, 10).ok());  // conference 1 grants only USER
  EXPECT_FALSE(access.MayDownload(sysop, 18).ok());  // banned for everyone
}

TEST(FileAccess, PlainFileNames) {
  // Dots are refused only when the whole name is "." or "..", so "..." and "a..b" pass, as does a
  // byte outside ASCII.
  for (const char* name : {"a.zip", "\xC4RGER.ZIP", "...", "a..b"})
    EXPECT_TRUE(host::IsPlainFileName(name)) << name;
  // The backslash and the colon are refused although Linux allows them in file names, because
  // stored names follow DOS paths, where they separate folders and drives.
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "c:x", "/etc/passwd"})
    EXPECT_FALSE(host::IsPlainFileName(name)) << name;
}

}  // namespace
