/*
 * Checks that the host finds the same data folder, database paths and stored files as the module
 * does. Tests that need files build a small tree in a temporary directory and run the host's
 * lookup on it. The INI and DOS path tests then repeat the step through the platform's own profile
 * or file calls and compare the answers. Config maps windir and drive C into that tree for the
 * lookup tests.
 */
#include "host/files/file_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/files/file_preview.h"
#include "host/files/module_profiles.h"
#include "host/session/ini_file.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace {

// A configuration whose windir is DIR/etc and whose drive C is DIR/bbs.
host::HostConfig Config(const testutil::TempDir& dir) {
  auto r = host::ParseHostConfig(
      "[host]\nwindir = etc\n[drives]\nc = bbs\n[user ann]\n"
      "workdir = C:\\WORK\n",
      "h.ini", dir.path().string());
  // ASSERT_TRUE does not compile in a function that returns a value, so a failed parse is recorded
  // and an empty configuration returned.
  EXPECT_TRUE(r) << r.reason();
  return r ? *r : host::HostConfig{};
}

// What the module reads for DATA: its call, through the platform with LORVEXF_WINDIR.
std::string ModuleData(const std::string& winDir) {
  testutil::ScopedEnv env("LORVEXF_WINDIR", winDir.c_str());
  char directory[1024];
  platform::GetPrivateProfileString("ZOVUD", "DATA", "c:\\zavez\\data", directory, sizeof directory,
                                    "ZOVUD.INI");
  std::string value(directory);
  while (!value.empty() && value.back() == '\\') value.pop_back();
  return value;
}

TEST(ModuleProfiles, ZovudIniIsReadAsTheModuleReadsIt) {
  const std::string tooLong(130, 'x');
  struct Row {
    const char* ini;  // null: no ZOVUD.INI
    std::optional<std::string> data;
    bool strictDiffers;  // the host's strict INI parser gives no such value
  };
  const Row rows[] = {
      {"[ZOVUD]\nthis line has no equals sign\nDATA = d:\\bbs\\data\\\n", "d:\\bbs\\data", true},
      {"[ZOVUD]\nDATA=d:\\first\nDATA=d:\\second\n", "d:\\first", true},  // first key wins
      {"[ZOVUD]\nDATA='d:\\quoted'\n", "d:\\quoted", true},
      {"[zovud]\n  data  =  d:\\plain  \n", "d:\\plain", false},
      {"[OTHER]\nDATA=d:\\elsewhere\n", "c:\\zavez\\data", false},
      {nullptr, "c:\\zavez\\data", false},
      {nullptr, std::nullopt, false},  // DATA too long for the module's field (written below)
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    testutil::TempDir dir;
    const Row& row = rows[i];
    std::string text = row.ini != nullptr ? row.ini : "";
    // The nullopt row gets a path of 3 + 130 = 133 characters.
    if (!row.data) text = "[ZOVUD]\nDATA=c:\\" + tooLong + "\n";
    if (!text.empty()) dir.Write("zovud.ini", text);  // found without regard to case
    const std::string winDir = dir.path().string();
    EXPECT_EQ(host::ModuleDataDirectory(winDir), row.data) << "row " << i;
    // ModuleData's buffer of 1024 bytes has room for the long path, so it would not show the
    // refusal.
    if (row.data) {
      EXPECT_EQ(*row.data, ModuleData(winDir)) << "row " << i;
    }
    if (row.strictDiffers) {
      // A failed parse, a missing section and a missing key all leave e null, which counts as a
      // difference.
      const host::IniResult strict = host::ParseIni(text, "ZOVUD.INI");
      const host::IniSection* s = strict ? strict->Find("ZOVUD") : nullptr;
      const host::IniEntry* e = s ? s->Find("DATA") : nullptr;
      EXPECT_TRUE(e == nullptr || e->value != *row.data) << "row " << i;
    }
  }
}

TEST(ModuleProfiles, DatabasePathsFitTheModulesField) {
  EXPECT_EQ(host::ModuleDatabasePath("c:\\data", "file.hgd"), "c:\\data\\file.hgd");
  EXPECT_EQ(host::ModuleDatabasePath("", "file.hgd"), "\\file.hgd");
  EXPECT_EQ(host::ModuleDatabasePath(std::nullopt, "file.hgd"), "");
  // 128 characters do not fit with the NUL; 127 do.
  EXPECT_EQ(host::ModuleDatabasePath(std::string(119, 'x'), "file.hgd"), "");
  // 118 + 1 for the backslash + 8 for file.hgd = 127; one x more makes 128 and the result is
  // empty.
  EXPECT_EQ(host::ModuleDatabasePath(std::string(118, 'x'), "file.hgd").size(), 127u);
}

TEST(FileLookup, TheDataFolderIsTheOneTheModuleUses) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir.path() / "etc");
  std::filesystem::create_directories(dir.path() / "bbs" / "Data");
  dir.Write("etc/ZOVUD.INI",
            "[ZOVUD]\n; the data folder\nnotes without a value\nDATA=C:\\DATA\\\n");
  const host::HostConfig config = Config(dir);
  const host::FileLookup lookup = host::FileLookup::From(config);
  // The DOS form keeps the INI's spelling less the last backslash; the host form takes the
  // spelling on disk, Data and not DATA.
  EXPECT_EQ(lookup.dataDosDir, "C:\\DATA");
  EXPECT_EQ(lookup.dataDir, (dir.path() / "bbs" / "Data").string());
}

// A block file of one block with one record.
std::string OneRecordFile(const std::string& record) {
  // The first block stays zero; the second holds the length, low byte first, then the record: 68
  // bytes give 0x44, 0x00. A record may have at most 4094 bytes to fit its block.
  std::string bytes(8192, '\0');
  bytes[4096] = static_cast<char>(record.size());
  bytes[4097] = static_cast<char>(record.size() >> 8);
  bytes.replace(4098, record.size(), record);
  return bytes;
}

TEST(FileLookup, ADosPathNamesTheFileTheModuleOpens) {
  testutil::TempDir dir;
  const auto folder = dir.path() / "bbs" / "Bibliothek";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(dir.path() / "etc");
  // The lookup must ignore case but not the umlaut, or it could settle on the second file.
  dir.Write("bbs/Bibliothek/\xC3\xA4rger.txt", "first line\r\n");  // "ärger.txt" in UTF-8
  dir.Write("bbs/Bibliothek/ARGER.TXT", "a different file\r\n");
  const host::HostConfig config = Config(dir);
  const std::string dosPath = "C:\\BIBLIOTHEK\\\xC4RGER.TXT";  // code page 1252 "ÄRGER.TXT"

  host::FileInfo file;
  file.fileId = 9;
  file.name = "\xC4RGER.TXT";
  host::LibraryInfo library;
  library.path = "C:\\BIBLIOTHEK";
  const host::FileLookup lookup = host::FileLookup::From(config);
  const std::optional<std::string> hostPath = lookup.HostPathOf(file, library);
  ASSERT_TRUE(hostPath);
  EXPECT_EQ(*hostPath, (folder / "\xC3\xA4rger.txt").string());
  EXPECT_EQ(config.HostPathOf(dosPath), *hostPath);

  // The module's File::Open, with the drives the configuration exports.
  const std::string drive = (dir.path() / "bbs").string();
  testutil::ScopedEnv env("LORVEXF_DRIVE_C", drive.c_str());
  platform::File byModule = platform::File::Open(dosPath.c_str(), platform::OpenMode::kRead);
  platform::File byHost =
      platform::File::OpenHostPath(hostPath->c_str(), platform::OpenMode::kRead);
  // Identities tell whether both handles are on one file, however each path was spelled.
  platform::FileIdentity a, b;
  ASSERT_TRUE(byModule.Identity(&a));
  ASSERT_TRUE(byHost.Identity(&b));
  EXPECT_EQ(a, b);

  // The whole way from the file id: record, library, folder, file.
  std::filesystem::create_directories(dir.path() / "bbs" / "zavez" / "data");
  std::string fileRecord(47, '\0');
  fileRecord[0] = 9;
  fileRecord[4] = 2;  // library 2
  // The length is given because a string built from the literal alone would stop at the first NUL:
  // 10 bytes of name, 9 of description and two empty strings make 21.
  fileRecord += std::string("\xC4RGER.TXT\0a grudge\0\0\0", 21);
  dir.Write("bbs/zavez/data/file.hgd", OneRecordFile(fileRecord));
  std::string libraryRecord(10, '\0');
  libraryRecord[0] = 2;
  libraryRecord += std::string("Texts\0C:\\BIBLIOTHEK\0\0\0\0\0\0", 25);
  dir.Write("bbs/zavez/data/LIBRARY.HGD", OneRecordFile(libraryRecord));
  // No ZOVUD.INI is written in this test, so the data folder is the default c:\zavez\data, which
  // lies under bbs.
  const std::vector<std::string> preview = host::HostFiles::From(config).Preview(9);
  ASSERT_GE(preview.size(), 2u);
  EXPECT_EQ(preview[0], "Name:        \xC3\x84RGER.TXT   (file id 9)");
  EXPECT_EQ(preview[preview.size() - 2], "First bytes of C:\\BIBLIOTHEK\\\xC3\x84RGER.TXT:");
  EXPECT_EQ(preview.back(), "  first line");
}

}  // namespace
