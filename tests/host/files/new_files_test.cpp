/*
 * Checks which uploads are picked from file.hgd as new, in what order, and who may see them. The
 * first two tests build the file in memory and give FindNewFiles their own predicate, so date,
 * order and limit are tested apart from access rights. The last one writes a whole BBS to disk
 * through NewFilesBbs and asks NewFilesFor as three users, where access keys and the module's INI
 * files decide.
 */
#include "host/files/new_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>

#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"
#include "util/host_stamp.h"

namespace {

namespace fs = std::filesystem;

// Stamps count minutes, so kSince + 60 is an hour later.
const std::int32_t kSince = *HostStamp(2026, 12, 1, 12, 0);

// Size and description follow from id and name, so a result can be checked whole: id 7 must come
// back with size 700.
hgd::FileEntry File(std::uint32_t id, const std::string& name, std::int32_t uploaded,
                    std::uint32_t library = 1) {
  hgd::FileEntry f;
  f.fileId = id;
  f.libraryId = library;
  f.name = name;
  f.shortDesc = "about " + name;
  f.fileSize = id * 100;
  f.fileDate = kSince - 5000;  // the file's own date plays no part
  f.uploadDate = uploaded;
  return f;
}

// file.hgd with the records in order, `perBlock` to a data block.
std::vector<std::uint8_t> FileHgd(const std::vector<hgd::FileEntry>& files, std::size_t perBlock) {
  // perBlock must not be zero. Seven files at 3 to a block give blocks of 3, 3 and 1; 100 keeps
  // eleven files in one.
  hgd::DbImage image(filedb::kFileLayout);
  for (std::size_t i = 0; i < files.size(); ++i) {
    image.Add(hgd::EncodeFile(files[i]));
    if ((i + 1) % perBlock == 0) image.EndBlock();
  }
  return image.bytes();
}

std::vector<std::string> Names(const host::NewFiles& n) {
  std::vector<std::string> out;
  for (const host::NewFile& f : n.files) out.push_back(f.name);
  return out;
}

TEST(NewFiles, FromTheDateOnNewestFirstAsTheCallerMayList) {
  const std::vector<hgd::FileEntry> files = {
      File(1, "before.zip", kSince - 1),       File(2, "atthedate.zip", kSince),
      File(3, "nodate.zip", filedb::kNoStamp), File(4, "zeta.zip", kSince + 60),
      File(5, "alpha.zip", kSince + 60),       File(6, "hidden.zip", kSince + 90),
      File(7, "newest.zip", kSince + 2000)};
  const std::vector<std::uint8_t> bytes = FileHgd(files, 3);  // across three blocks
  platform::SpanSource source(bytes);
  // Records each id the predicate is called with: 1 is a minute too old and 3 has no date, so
  // neither may reach it, while 6 does and is refused.
  std::vector<std::uint32_t> asked;
  const host::NewFiles n = host::FindNewFiles(source, kSince, [&](const host::FileInfo& f) {
    asked.push_back(f.fileId);
    return f.name != "hidden.zip";
  });
  // The same upload date goes by name; a record without a date is never new.
  EXPECT_EQ(Names(n),
            (std::vector<std::string>{"newest.zip", "alpha.zip", "zeta.zip", "atthedate.zip"}));
  // hidden.zip was refused by the predicate, not cut by the limit, so it is not counted.
  EXPECT_EQ(n.more, 0u);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{2, 4, 5, 6, 7}));  // only the new ones
  EXPECT_EQ(n.files[0], (host::NewFile{.fileId = 7,
                                       .libraryId = 1,
                                       .uploadDate = kSince + 2000,
                                       .size = 700,
                                       .name = "newest.zip",
                                       .shortDesc = "about newest.zip"}));
}

TEST(NewFiles, PastTheLimitOnlyTheNewestAreKeptAndTheRestCounted) {
  // Eleven new files in no order of date: the kept ones are trimmed twice on the way.
  std::vector<hgd::FileEntry> files;
  // 11, 9 and 10 arrive third, fifth and seventh, so what is kept after the first few files must
  // still give way to later ones.
  const int minutes[] = {7, 3, 11, 1, 9, 5, 10, 2, 8, 6, 4};
  for (int m : minutes)
    files.push_back(
        File(static_cast<std::uint32_t>(m), "f" + std::to_string(m) + ".zip", kSince + m));
  const std::vector<std::uint8_t> bytes = FileHgd(files, 100);
  platform::SpanSource source(bytes);
  const host::NewFiles n = host::FindNewFiles(
      source, kSince, [](const host::FileInfo&) { return true; }, 3);
  // Order is by date: by name f10.zip would come before f11.zip. Eleven found less three kept
  // leaves 8 in more.
  EXPECT_EQ(Names(n), (std::vector<std::string>{"f11.zip", "f10.zip", "f9.zip"}));
  EXPECT_EQ(n.more, 8u);
}

// A BBS whose drive C is DIR/bbs: libraries 1 (every caller lists it), 2 (listed with SYSOP),
// 3 (on CD-ROM), 4 (banned by VINTREL.INI), 5 (in a conference conf.hgd lacks); files of a
// library 6 that library.hgd lacks. New uploads are listed with USER (system.hgd).
class NewFilesBbs {
 public:
  NewFilesBbs() {
    fs::create_directories(dir_.path() / "bbs" / "DATA");
    fs::create_directories(dir_.path() / "etc");
    dir_.Write("etc/VINTREL.INI", "[Lorvex for File]\nBannedLibs=4\n");
    dir_.Write("etc/ZOVUD.INI", "[ZOVUD]\nDATA=C:\\DATA\n");
    hgd::Database db;
    db.system.access.listNew = "USER";
    db.conferences.push_back({.conferenceId = 1, .name = "Main", .access = {}});
    for (std::uint32_t id = 1; id <= 5; ++id) {
      hgd::LibraryEntry l{.libraryId = id,
                          .conferenceId = id == 5 ? 9u : 1u,
                          .name = "library " + std::to_string(id),
                          .path = "C:\\FILES",
                          .access = {}};
      l.isCdrom = id == 3;
      if (id == 2) l.access.list = "SYSOP";
      db.libraries.push_back(l);
    }
    const std::pair<const char*, std::uint32_t> files[] = {{"open.zip", 1},   {"sysop.zip", 2},
                                                           {"cdrom.zip", 3},  {"banned.zip", 4},
                                                           {"noconf.zip", 5}, {"nolib.zip", 6}};
    // Ids and upload offsets rise together: open.zip is 10 at kSince + 10, nolib.zip 15 at kSince
    // + 15. Newest first therefore turns this list round, and upload.zip at + 100 leads.
    std::uint32_t id = 10;
    for (const auto& [name, library] : files) {
      db.files.push_back(File(id, name, kSince + static_cast<std::int32_t>(id), library));
      ++id;
    }
    hgd::FileEntry upload = File(id, "upload.zip", kSince + 100, 1);
    upload.isNewUpload = true;
    db.files.push_back(upload);
    const hgd::DatabaseImages images = hgd::BuildImages(db);
    EXPECT_TRUE(images.errors.empty());
    EXPECT_EQ(hgd::WriteDatabase(images, (dir_.path() / "bbs" / "DATA").string()), "");
    auto r = host::ParseHostConfig(
        "[host]\nwindir = etc\n[drives]\nC = bbs\n"
        "[user guest]\nkeys = GUEST\nworkdir = C:\\WORK\\GUEST\n"
        "[user ann]\nkeys = USER\nworkdir = C:\\WORK\\ANN\n"
        "[user sysop]\nkeys = USER SYSOP\nworkdir = C:\\WORK\\SYSOP\n",
        "h.ini", dir_.path().string());
    EXPECT_TRUE(r) << r.reason();
    if (r) config_ = *r;
    // The configuration's variables stay set for as long as the object lives, because env_ owns
    // them.
    for (const auto& [name, value] : config_.EnvironmentVariables())
      env_.emplace_back(name.c_str(), value.c_str());
  }

  const host::HostConfig& config() const { return config_; }
  fs::path path() const { return dir_.path(); }

 private:
  testutil::TempDir dir_;
  host::HostConfig config_;
  // A list never moves its elements, so a ScopedEnv stays where it was built as more are added.
  std::list<testutil::ScopedEnv> env_;
};

TEST(NewFiles, TheModulesListingRuleDecidesWhatEachCallerSees) {
  NewFilesBbs bbs;
  const host::FileLookup lookup = host::FileLookup::From(bbs.config());
  // guest lacks USER and so misses upload.zip; SYSOP adds sysop.zip. The files of libraries 4, 5
  // and 6 appear for nobody, not even sysop.
  const struct {
    const char* user;
    std::vector<std::string> names;
  } rows[] = {
      {"guest", {"cdrom.zip", "open.zip"}},
      {"ann", {"upload.zip", "cdrom.zip", "open.zip"}},
      {"sysop", {"upload.zip", "cdrom.zip", "sysop.zip", "open.zip"}},
  };
  for (const auto& row : rows) {
    const host::HostUser* user = nullptr;
    for (const host::HostUser& u : bbs.config().users)
      if (u.section == row.user) user = &u;
    ASSERT_NE(user, nullptr) << row.user;
    const platform::Result<host::NewFiles> n = host::NewFilesFor(lookup, *user, kSince);
    ASSERT_TRUE(n) << row.user << ": " << n.reason();
    EXPECT_EQ(Names(*n), row.names) << row.user;
  }
  // The same lookup is used again, so file.hgd must be opened by the call itself. A missing file
  // is a failure with a reason, not an empty list.
  fs::remove(bbs.path() / "bbs" / "DATA" / "file.hgd");
  const platform::Result<host::NewFiles> none =
      host::NewFilesFor(lookup, bbs.config().users.front(), kSince);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.reason(), "file.hgd cannot be opened");
}

}  // namespace
