#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/text_codec.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Names on disk are UTF-8; DOS paths are code page 1252 ("\xC4" is Ä, "\xE4" is ä).
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() /
                           "B\xC3\xBC"
                           "cher");  // "Bücher"
    dir_.Write(
        "B\xC3\xBC"
        "cher/\xC3\xA4rger.zip",
        "grudge");  // "ärger.zip"
    dir_.Write(
        "B\xC3\xBC"
        "cher/ARGER.ZIP",
        "plain");
    dir_.Write(
        "B\xC3\xBC"
        "cher/\xD1\x84.txt",
        "cyrillic");  // outside the code page
    dir_.Write(
        "B\xC3\xBC"
        "cher/\xE4.raw",
        "not UTF-8");  // a name that is no UTF-8
  }
  std::string At(const std::string& relative) const { return (dir_.path() / relative).string(); }

  testutil::TempDir dir_;
  testutil::ScopedEnv drive_{"LORVEXF_DRIVE_C", dir_.path().c_str()};
};

TEST_F(DosPathTest, ComponentsAreCodePageNamesMatchedByItsCaseMapping) {
  const std::string books =
      "B\xC3\xBC"
      "cher/";
  const struct {
    const char* dosPath;
    std::string expected;  // MapDosPath's result
  } rows[] = {
      {"C:\\B\xFC"
       "cher\\\xE4rger.zip",
       At(books + "\xC3\xA4rger.zip")},  // exact
      {"c:\\B\xDC"
       "CHER\\\xC4RGER.ZIP",
       At(books + "\xC3\xA4rger.zip")},  // by the case mapping
      {"C:\\b\xFC"
       "cher\\arger.zip",
       At(books + "ARGER.ZIP")},  // Ä is no A
      {"C:\\b\xFC"
       "cher\\?.TXT",
       At(books + "?.TXT")},  // nothing outside the code page matches
      {"C:\\b\xFC"
       "cher\\\xC4.RAW",
       At(books + "\xC3\x84.RAW")},                       // nor a name that is no UTF-8
      {"C:\\NEU\\N\xC9U.TXT", At("NEU/N\xC3\x89U.TXT")},  // missing: as written, in UTF-8
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(platform::MapDosPath(rows[i].dosPath), rows[i].expected) << "row " << i;
}

TEST_F(DosPathTest, FileServicesOpenWhatTheResolverNames) {
  platform::File file = platform::File::Open(
      "C:\\B\xDC"
      "CHER\\\xC4RGER.ZIP",
      platform::OpenMode::kRead);
  char bytes[16] = {};
  ASSERT_EQ(file.Read(bytes, sizeof bytes), 6);
  EXPECT_STREQ(bytes, "grudge");
  // A new file is created with its name as written, in UTF-8.
  ASSERT_TRUE(platform::File::Open("C:\\B\xFC"
                                   "cher\\N\xE9U.TXT",
                                   platform::OpenMode::kReadWriteCreate)
                  .IsOpen());
  EXPECT_TRUE(
      fs::exists(At("B\xC3\xBC"
                    "cher/N\xC3\xA9U.TXT")));
  platform::FileIdentity identity;
  EXPECT_TRUE(
      platform::StatFile("C:\\b\xFC"
                         "cher\\n\xE9u.txt",
                         &identity));
}

TEST_F(DosPathTest, ResolvingGivesOnlyExistingEntriesAndTakesTheDrivesGiven) {
  EXPECT_EQ(platform::ResolveDosPath("C:\\B\xDC"
                                     "CHER"),
            At("B\xC3\xBC"
               "cher"));
  EXPECT_FALSE(
      platform::ResolveDosPath("C:\\B\xDC"
                               "CHER\\MISSING.ZIP"));
  EXPECT_FALSE(
      platform::ResolveDosPath("Q:\\B\xDC"
                               "CHER"));  // no such drive
  EXPECT_FALSE(platform::ResolveDosPath(""));

  class OneDrive : public platform::DriveFolders {
   public:
    explicit OneDrive(std::string folder) : folder_(std::move(folder)) {}
    std::string_view Folder(char letter) const override {
      return letter == 'Q' ? std::string_view(folder_) : std::string_view();
    }

   private:
    std::string folder_;
  } drives(dir_.path().string() + "/");
  EXPECT_EQ(platform::ResolveDosPath("q:\\B\xDC"
                                     "CHER\\\xC4RGER.ZIP",
                                     drives),
            At("B\xC3\xBC"
               "cher/\xC3\xA4rger.zip"));
  EXPECT_FALSE(
      platform::ResolveDosPath("C:\\B\xDC"
                               "CHER",
                               drives));

  // Under a folder of this system, taken as it is; ".." stays inside it.
  EXPECT_EQ(platform::MapDosPathUnder(At("B\xC3\xBC"
                                         "cher"),
                                      "..\\\xC4RGER.ZIP"),
            At("B\xC3\xBC"
               "cher/\xC3\xA4rger.zip"));
  EXPECT_EQ(platform::MapDosPathUnder("", "A.TXT"), "");
}

// The path as written under its drive's folder: the plain ASCII paths that the common path
// takes and the others, with the separators and components that leave it to MapDosPath.
TEST_F(DosPathTest, LiteralPathsAreThePathAsWrittenOrNothing) {
  const std::string c = dir_.path().string();
  const struct {
    const char* dosPath;
    const char* expected;  // under drive C's folder; null: no literal path
  } rows[] = {
      {"C:\\NEU\\A.TXT", "/NEU/A.TXT"},
      {"c:/neu/a.txt", "/neu/a.txt"},
      {"C:\\\\NEU\\\\A.TXT\\", "/NEU/A.TXT"},  // doubled and trailing separators
      {"C:\\B\xFC"
       "cher\\\xE4rger.zip",
       "/B\xC3\xBC"
       "cher/\xC3\xA4rger.zip"},  // code page bytes in UTF-8
      {"C:\\.hidden\\a..b\\..c", "/.hidden/a..b/..c"},
      {"C:\\a\\\\sixteen-bytes-\\x\\abcdefghijklmno\\", "/a/sixteen-bytes-/x/abcdefghijklmno"},
      {"C:\\a\\.\\b", nullptr},
      {"C:\\a\\..\\b", nullptr},
      {"C:\\a\\sixteen-bytes-\\..", nullptr},
      {"C:\\", nullptr},
      {"C:", nullptr},
      {"Q:\\A.TXT", nullptr},  // no such drive
      {"", nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    char out[256];
    const bool made = platform::LiteralDosPath(rows[i].dosPath, out);
    ASSERT_EQ(made, rows[i].expected != nullptr) << "row " << i;
    if (made) {
      EXPECT_EQ(out, c + rows[i].expected) << "row " << i;
    }
  }
  // Without a drive: this system's root, or the current directory.
  char out[64];
  ASSERT_TRUE(platform::LiteralDosPath("\\srv\\bbs\\DATA", out));
  EXPECT_STREQ(out, "/srv/bbs/DATA");
  ASSERT_TRUE(platform::LiteralDosPath("data/file.hgd", out));
  EXPECT_STREQ(out, "data/file.hgd");
  // A buffer of exactly the path and its NUL, and one byte short.
  for (const char* dosPath : {"\\srv\\bbs\\DATA\\FILE.HGD",
                              "\\srv\\b\xFC"
                              "cher"}) {
    char whole[64];
    ASSERT_TRUE(platform::LiteralDosPath(dosPath, whole)) << dosPath;
    const std::size_t size = std::strlen(whole) + 1;
    std::vector<char> exact(size, '\xCC');
    ASSERT_TRUE(platform::LiteralDosPath(dosPath, exact)) << dosPath;
    EXPECT_STREQ(exact.data(), whole);
    std::vector<char> shorter(size - 1, '\xCC');
    EXPECT_FALSE(platform::LiteralDosPath(dosPath, shorter)) << dosPath;
  }
}

// Random paths over separators, dots, letters and code page bytes, against the rule written
// out: the components (separators doubled or at either end name none) under the drive's
// folder, in UTF-8, joined with '/'; none for a path with no component or with "." or "..".
TEST_F(DosPathTest, LiteralPathsOfRandomPathsFollowTheRule) {
  const std::string c = dir_.path().string();
  const char alphabet[] = {'a', 'Z', '.', '\\', '/', '\xE4', '\x80', '-'};
  std::uint64_t state = 11;
  const auto below = [&state](std::uint64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % n;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string rest(below(48), 'a');
    for (char& ch : rest) ch = alphabet[below(sizeof alphabet)];
    const std::string dosPath = "C:" + rest;
    std::string expected = c;
    bool any = false;
    bool plain = true;
    for (std::size_t at = 0; at <= rest.size();) {
      const std::size_t end = std::min(rest.find_first_of("\\/", at), rest.size());
      const std::string component = rest.substr(at, end - at);
      at = end + 1;
      if (component.empty()) continue;
      if (component == "." || component == "..") plain = false;
      if (expected.back() != '/') expected += '/';
      expected += platform::Utf8FromCp1252(component);
      any = true;
    }
    char out[256];
    const bool made = platform::LiteralDosPath(dosPath.c_str(), out);
    ASSERT_EQ(made, any && plain) << "round " << round << ": " << dosPath;
    if (made) {
      ASSERT_EQ(out, expected) << "round " << round << ": " << dosPath;
    }
  }
}

// The drives' folders are kept between calls; every change of the environment through
// setenv and unsetenv is seen at the next call, also when other variables come and go.
TEST_F(DosPathTest, ChangesOfTheDrivesTakeEffectAtTheNextCall) {
  const auto literal = [](const char* dosPath) {
    char out[512];
    return platform::LiteralDosPath(dosPath, out) ? std::string(out) : std::string("-");
  };
  const std::string c = dir_.path().string();
  EXPECT_EQ(literal("C:\\A"), c + "/A");
  EXPECT_EQ(literal("C:\\A"), c + "/A");
  setenv("LORVEXF_DRIVE_C", "/other", 1);
  EXPECT_EQ(literal("C:\\A"), "/other/A");
  // Variables added before and after, and one taken away: the entries move.
  {
    testutil::ScopedEnv added("LORVEXF_TEST_ADDED", "1");
    EXPECT_EQ(literal("C:\\A"), "/other/A");
    testutil::ScopedEnv gone("HOME", nullptr);
    EXPECT_EQ(literal("C:\\A"), "/other/A");
    setenv("LORVEXF_DRIVE_C", "/third", 1);
    EXPECT_EQ(literal("C:\\A"), "/third/A");
  }
  EXPECT_EQ(literal("C:\\A"), "/third/A");
  unsetenv("LORVEXF_DRIVE_C");
  EXPECT_EQ(literal("C:\\A"), "-");
  EXPECT_EQ(platform::MapDosPath("C:\\A"), "");
  setenv("LORVEXF_DRIVE_C", c.c_str(), 1);
  EXPECT_EQ(literal("C:\\A"), c + "/A");
  // A value set again that it had before.
  setenv("LORVEXF_DRIVE_C", "/other", 1);
  EXPECT_EQ(literal("C:\\A"), "/other/A");
  setenv("LORVEXF_DRIVE_C", c.c_str(), 1);
  EXPECT_EQ(literal("C:\\A"), c + "/A");
  EXPECT_EQ(literal("d:\\A"), "-");
  testutil::ScopedEnv d("LORVEXF_DRIVE_D", "/d");
  EXPECT_EQ(literal("d:\\A"), "/d/A");
  // More paths in turn than the few kept: each is built again as it was.
  for (int round = 0; round < 2; ++round) {
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
      EXPECT_EQ(literal((std::string("C:\\") + name).c_str()), c + "/" + name);
      EXPECT_EQ(literal((std::string("D:\\") + name).c_str()), std::string("/d/") + name);
    }
  }
}

}  // namespace
