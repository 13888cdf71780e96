// Settings, access keys and paths of one use; the search options' defaults.
#include "lorvexfile/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "filedb/plugin_settings.h"
#include "host/files/module_profiles.h"
#include "lorvexfile/lorvex_file.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

using testutil::ScopedEnv;
using testutil::TempDir;

// The object under test is created with this handle, and it comes back as the first argument in
// recorded calls such as "HostGetUserKey(7, 0)"; a new value here needs the same change in those
// expected strings.
constexpr std::uint32_t kHandle = 7;

// Writes the two profile files (a null text leaves that file out) into a directory that
// the profile service looks in, and loads the settings of a fresh object.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() : windir_("LORVEXF_WINDIR", dir_.path().c_str()) {
    host_.workDirectory = "w:\\work";
    host_.Clear();  // the object's creation
  }

  // Each text holds the lines below the section heading and brings its own line ends. A null
  // writes nothing and removes nothing, so in a test that calls this more than once a file from an
  // earlier call is still read.
  void Load(const char* plugin, const char* hostData) {
    if (plugin) dir_.Write("VINTREL.INI", std::string("[Lorvex for File]\r\n") + plugin);
    if (hostData) dir_.Write("ZOVUD.INI", std::string("[ZOVUD]\r\n") + hostData);
    file_.LoadSettings();
  }

  // Reads the slots in order and checks on the way that they have no holes: once an empty slot was
  // seen, a filled one fails the test. The failure doesn't stop the loop, so the ids after a hole
  // are still returned and show up in the caller's comparison.
  std::vector<std::int32_t> Banned() const {
    std::vector<std::int32_t> ids;
    bool emptySeen = false;
    for (std::int32_t id : file_.bannedLibraries) {
      if (id == kNoLibrary) {
        emptySeen = true;
      } else {
        EXPECT_FALSE(emptySeen) << "filled slots come first";
        ids.push_back(id);
      }
    }
    return ids;
  }

  // The order of these members matters. dir_ must exist before windir_ takes its path, and host_
  // before file_, whose creation already calls the host. Destruction runs the other way, so the
  // variable goes before the directory does.
  TempDir dir_;
  ScopedEnv windir_;
  FakeHost host_;
  LorvexFile file_{kHandle};
};

TEST_F(SettingsTest, DefaultsWithoutProfileFiles) {
  Load(nullptr, nullptr);
  EXPECT_STREQ(file_.progDir, "c:\\zavez");
  EXPECT_STREQ(file_.searchHelpPath, "c:\\zavez\\lffhelp1.txt");
  EXPECT_STREQ(file_.resultsHelpPath, "c:\\zavez\\lffhelp2.txt");
  EXPECT_EQ(file_.maxResults, 100);
  EXPECT_STREQ(file_.dataDir, "c:\\zavez\\data");
  EXPECT_STREQ(file_.fileDbPath, "c:\\zavez\\data\\file.hgd");
  EXPECT_STREQ(file_.libraryDbPath, "c:\\zavez\\data\\library.hgd");
  EXPECT_STREQ(file_.confDbPath, "c:\\zavez\\data\\conf.hgd");
  EXPECT_STREQ(file_.systemDbPath, "c:\\zavez\\data\\system.hgd");
  EXPECT_STREQ(file_.resultPath, "w:\\work\\lfresult.tmp");
  EXPECT_STREQ(file_.queuePath, "w:\\work\\lfqueue.tmp");
  EXPECT_TRUE(Banned().empty());
  // Keys first, then the count, then the work directory twice, at 128 bytes.
  EXPECT_EQ(host_.Strings(), (std::vector<std::string>{
                                 "HostGetUserKey(7, 0)", "HostGetUserKeyCount(7)",
                                 "HostGetWorkDirectory(7, 128)", "HostGetWorkDirectory(7, 128)"}));
}

// The help paths are built from the directory, one backslash and the file name. Trailing
// backslashes of ProgDir go first, however many there are. A key that is present but empty counts
// as a value and doesn't fall back to the default: "ProgDir=" gives "\lffhelp1.txt", and an empty
// SearchHlpTxt1 leaves "c:\zavez\".
TEST_F(SettingsTest, ProgramDirectoryAndHelpFiles) {
  struct Case {
    const char* profile;
    const char* progDir;
    const char* searchHelp;
    const char* resultsHelp;
  } cases[] = {
      {"ProgDir=c:\\bbs\\lorvex\\\\\r\n", "c:\\bbs\\lorvex", "c:\\bbs\\lorvex\\lffhelp1.txt",
       "c:\\bbs\\lorvex\\lffhelp2.txt"},
      {"ProgDir=\r\n", "", "\\lffhelp1.txt", "\\lffhelp2.txt"},
      {"ProgDir=d:\\p\r\nSearchHlpTxt1=one.txt\r\nSearchHlpTxt2=sub\\two.txt\r\n", "d:\\p",
       "d:\\p\\one.txt", "d:\\p\\sub\\two.txt"},
      {"SearchHlpTxt1=\r\n", "c:\\zavez", "c:\\zavez\\", "c:\\zavez\\lffhelp2.txt"},
  };
  // All rows load into the same object. A key missing from a row must go back to its default and
  // not keep the previous row's value: the last row has no ProgDir and expects c:\zavez after the
  // row before it set d:\p.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Load(c.profile, nullptr);
    EXPECT_STREQ(file_.progDir, c.progDir);
    EXPECT_STREQ(file_.searchHelpPath, c.searchHelp);
    EXPECT_STREQ(file_.resultsHelpPath, c.resultsHelp);
  }
}

// The number is read as leading blanks, an optional sign and the digits up to the first other
// character, so "  -7x" is -7 and "3 4" is 3. Without digits it is 0, not the default of 100, and
// a number beyond 32 bits stops at the nearest limit.
TEST_F(SettingsTest, MaxResults) {
  struct Case {
    const char* value;
    std::int32_t expected;
  } cases[] = {{"250", 250},
               {"", 0},
               {"none", 0},
               {"  -7x", -7},
               {"+12", 12},
               {"3 4", 3},
               {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) {
    Load((std::string("MaxResults=") + c.value + "\r\n").c_str(), nullptr);
    EXPECT_EQ(file_.maxResults, c.expected) << '"' << c.value << '"';
  }
}

// The smart search is off unless the value turns it on; a text that is no switch is off.
TEST_F(SettingsTest, SmartSearch) {
  struct Case {
    const char* profile;
    bool on;
    std::optional<bool> parsed;     // ParseSwitch of the value, for the setup check's warning
  } cases[] = {{"", false, false},  // no key
               {"SmartSearch=1\r\n", true, true},
               {"SmartSearch=0\r\n", false, false},
               {"SmartSearch=\r\n", false, false},
               {"smartsearch = Yes \r\n", true, true},
               {"SmartSearch=ON\r\n", true, true},
               {"SmartSearch=true\r\n", true, true},
               {"SmartSearch=off\r\n", false, false},
               {"SmartSearch=No\r\n", false, false},
               {"SmartSearch=-2\r\n", true, true},
               {"SmartSearch=+0\r\n", false, false},
               {"SmartSearch=maybe\r\n", false, std::nullopt},
               {"SmartSearch=1x\r\n", false, std::nullopt},
               {"SmartSearch=yess\r\n", false, std::nullopt},
               {"SmartSearch=-\r\n", false, std::nullopt}};
  for (const Case& c : cases) {
    file_.smartSearch = !c.on;
    Load(c.profile, nullptr);
    EXPECT_EQ(file_.smartSearch, c.on) << c.profile;
    const std::string value = c.profile[0] == '\0' ? "" : std::strchr(c.profile, '=') + 1;
    EXPECT_EQ(filedb::ParseSwitch(value.substr(0, value.find('\r'))), c.parsed) << c.profile;
  }
}

// Two-digit years are off unless the value turns them on, read like SmartSearch.
TEST_F(SettingsTest, TwoDigitYears) {
  const std::pair<const char*, bool> cases[] = {{"", false},
                                                {"TwoDigitYears=1\r\n", true},
                                                {"twodigityears = yes\r\n", true},
                                                {"TwoDigitYears=0\r\n", false},
                                                {"TwoDigitYears=maybe\r\n", false}};
  for (const auto& [profile, on] : cases) {
    file_.twoDigitYears = !on;
    Load(profile, nullptr);
    EXPECT_EQ(file_.twoDigitYears, on) << profile;
  }
}

TEST_F(SettingsTest, BannedLibraries) {
  std::string hundredAndOne;
  std::vector<std::int32_t> hundred;
  for (int id = 1000; id <= 1100; ++id) {
    // Blanks and semicolons both separate ids; the list alternates them, a blank after an odd id
    // and a semicolon after an even one.
    hundredAndOne += std::to_string(id) + (id % 2 ? " " : ";");
    // Id 1100 is the 101st of the list and finds no slot left, so it is not expected.
    if (id < 1100) hundred.push_back(id);
  }
  // 1023 characters, the most the list is read with: the last id may have been cut.
  const std::string full = std::string(1015, ';') + "12 34567";
  // Runs of separators count as one and make no empty ids, but "y" in "4x;;y 8" is an id without
  // digits and reads as 0. The last two rows both give only 12: a list that reaches the limit
  // loses its last id even if nothing was cut, because 34567 could be the start of 345678.
  struct Case {
    std::string value;
    std::vector<std::int32_t> ids;
  } cases[] = {
      {"12;7 9", {12, 7, 9}},
      {" ;; 5 ; ", {5}},
      {"", {}},
      {";;  ;", {}},
      {"-3;0;2147483647", {-3, 0, INT32_MAX}},
      {"4x;;y 8", {4, 0, 8}},  // each id read like MaxResults
      {hundredAndOne, hundred},
      {full, {12}},
      {full + "8", {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Load(("BannedLibs=" + c.value + "\r\n").c_str(), nullptr);
    EXPECT_EQ(Banned(), c.ids);
  }
}

// Library ids are unsigned 32-bit: ids above 2147483647 keep their bit pattern. An id no
// slot can hold (the empty-slot mark's pattern, or beyond 32 bits) takes no slot, the ids
// after it are still read, and the debug output names it.
TEST_F(SettingsTest, BannedLibraryIdsOfAll32Bits) {
  // An id that can't be stored, followed by a hundred that can. All hundred must be kept; if the
  // skipped id used up a slot, id 100 would be missing.
  std::string skippedFirst = "2147483648";
  std::vector<std::int32_t> hundred;
  for (int id = 1; id <= 100; ++id) {
    skippedFirst += ";" + std::to_string(id);
    hundred.push_back(id);
  }
  // The debug line carries the id as digits from the profile text, not as a converted number, so
  // an id of 23 digits is named in full.
  const auto skipped = [](const char* id) {
    return std::string("BannedLibs: id ") + id + " skipped (cannot be stored)\r\n";
  };
  // The bit pattern decides. 2147483649 is stored as INT32_MIN + 1 and 4294967295 as -1, while
  // 2147483648 and -2147483648 share the pattern of the empty-slot mark and are skipped. Leading
  // zeros don't count towards the size: 0004294967295 still fits.
  struct Case {
    std::string value;
    std::vector<std::int32_t> ids;
    std::string debug;
  } cases[] = {
      {"3000000000", {static_cast<std::int32_t>(3000000000u)}, ""},
      {"2147483649;4294967295", {INT32_MIN + 1, -1}, ""},
      {"+3000000000x 0004294967295", {static_cast<std::int32_t>(3000000000u), -1}, ""},
      {"2147483648;12", {12}, skipped("2147483648")},
      {"4294967296 7", {7}, skipped("4294967296")},
      {"1;99999999999999999999999;8", {1, 8}, skipped("99999999999999999999999")},
      {"-7;-2147483647", {-7, INT32_MIN + 1}, ""},  // -7 bans 0xFFFFFFF9
      {"-2147483648;5;-3000000000", {5}, skipped("-2147483648") + skipped("-3000000000")},
      {skippedFirst, hundred, skipped("2147483648")},
  };
  ScopedEnv debug("LORVEXF_DEBUG", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 40));
    testing::internal::CaptureStderr();
    Load(("BannedLibs=" + c.value + "\r\n").c_str(), nullptr);
    // The whole captured text is compared, so rows with an empty debug text also show that
    // storable ids are not reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.debug);
    EXPECT_EQ(Banned(), c.ids);
  }
}

// A host finds the database where the module does: for data folders around the length the
// module's field holds, the host's data folder is the module's, or none when the module stores
// it empty (and so has no database).
TEST_F(SettingsTest, TheHostReadsTheDataFolderAsTheModuleDoes) {
  for (std::size_t length : {100u, 108u, 109u, 110u, 115u, 127u, 128u}) {
    SCOPED_TRACE(length);
    const std::string data = "d:\\" + std::string(length - 3, 'x');
    Load(nullptr, ("DATA=" + data + "\\\r\n").c_str());
    const std::optional<std::string> host = host::ModuleDataDirectory(dir_.path().string());
    if (file_.dataDir[0] == '\0') {
      EXPECT_FALSE(host.has_value());
    } else {
      ASSERT_TRUE(host.has_value());
      EXPECT_EQ(*host, file_.dataDir);
      EXPECT_EQ(host::ModuleDatabasePath(host, "file.hgd"), file_.fileDbPath);
    }
  }
}

// A host that checks rights at the hand-over reads BannedLibs through the same rule: for every
// value, the host's list is the module's slots, and the ids it skips are the ones the module's
// debug output names.
TEST_F(SettingsTest, TheHostReadsBannedLibsAsTheModuleDoes) {
  std::string many;
  // 120 ids make 372 characters, well below the 1023 that are read, so it is the number of slots
  // that ends this list; the host's reader must stop at the same id.
  for (int id = 1; id <= 120; ++id) many += std::to_string(id) + " ";
  const std::string values[] = {"12;7 9",
                                "",
                                "4x;;y 8",
                                "-3;0;2147483647",
                                "2147483648;12",
                                "1;99999999999999999999999;8",
                                "-2147483648;5;-3000000000",
                                "3000000000 4294967295",
                                many,
                                std::string(1015, ';') + "12 34567"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(0, 40));
    Load(("BannedLibs=" + value + "\r\n").c_str(), nullptr);
    std::vector<std::uint32_t> module;
    // The host's list is unsigned. The cast keeps the bits, so a slot holding -1 compares as
    // 4294967295.
    for (std::int32_t id : Banned()) module.push_back(static_cast<std::uint32_t>(id));
    std::vector<std::string> skipped;
    EXPECT_EQ(host::ModuleBannedLibraries(dir_.path().string(), &skipped), module);
    // The same files are loaded a second time, now with debug output on. The variable is scoped to
    // the loop body, so the first load of the next value runs without it.
    ScopedEnv debug("LORVEXF_DEBUG", "1");
    testing::internal::CaptureStderr();
    file_.LoadSettings();
    std::string named;
    for (const auto& id : skipped)
      named += "BannedLibs: id " + id + " skipped (cannot be stored)\r\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), named);
  }
}

TEST_F(SettingsTest, DataDirectoryAndDatabasePaths) {
  Load(nullptr, "DATA=d:\\host\\data\\\r\n");
  EXPECT_STREQ(file_.dataDir, "d:\\host\\data");
  EXPECT_STREQ(file_.fileDbPath, "d:\\host\\data\\file.hgd");
  EXPECT_STREQ(file_.libraryDbPath, "d:\\host\\data\\library.hgd");
  EXPECT_STREQ(file_.confDbPath, "d:\\host\\data\\conf.hgd");
  EXPECT_STREQ(file_.systemDbPath, "d:\\host\\data\\system.hgd");
}

TEST_F(SettingsTest, WorkDirectoryWithTrailingBackslashes) {
  // The literal stands for two backslashes at the end; both must go before the file name is added
  // with its own.
  host_.workDirectory = "w:\\users\\12\\\\";
  Load(nullptr, nullptr);
  EXPECT_STREQ(file_.resultPath, "w:\\users\\12\\lfresult.tmp");
  EXPECT_STREQ(file_.queuePath, "w:\\users\\12\\lfqueue.tmp");
}

// A directory that would make a path longer than its 128 bytes leaves that path empty
// rather than cut (a cut path could name another file); shorter ones fit exactly.
TEST_F(SettingsTest, PathsThatDoNotFitAreEmpty) {
  // 114 + 13 characters make 127, and the NUL fills byte 128. This is the longest directory that
  // still has a result path.
  const std::string dir114 = "w:\\" + std::string(111, 'd');  // + "\lfresult.tmp" = 127
  host_.workDirectory = dir114;
  Load(nullptr, nullptr);
  EXPECT_EQ(file_.resultPath, dir114 + "\\lfresult.tmp");
  EXPECT_EQ(file_.queuePath, dir114 + "\\lfqueue.tmp");

  host_.workDirectory = dir114 + "d";  // result path 128: too long; queue path 127
  Load(nullptr, nullptr);
  EXPECT_STREQ(file_.resultPath, "");
  EXPECT_EQ(file_.queuePath, dir114 + "d\\lfqueue.tmp");

  host_.workDirectory = std::string(300, 'w');  // the host cuts it at 127 characters
  Load(nullptr, nullptr);
  EXPECT_STREQ(file_.resultPath, "");
  EXPECT_STREQ(file_.queuePath, "");

  // 120 characters fit as the directory itself, but the 13 of "\lffhelp1.txt" bring the path to
  // 133, so only the help paths become empty.
  const std::string prog120 = "c:\\" + std::string(117, 'p');
  Load(("ProgDir=" + prog120 + "\r\n").c_str(), nullptr);
  EXPECT_EQ(file_.progDir, prog120);
  EXPECT_STREQ(file_.searchHelpPath, "");
  EXPECT_STREQ(file_.resultsHelpPath, "");

  // Here the directory itself doesn't fit. The help name is a single character, so the empty path
  // comes from the directory: with ProgDir merely left blank the path would be "\a".
  const std::string prog200 = "c:\\" + std::string(197, 'p');
  Load(("ProgDir=" + prog200 + "\r\nSearchHlpTxt1=a\r\n").c_str(), nullptr);
  EXPECT_STREQ(file_.progDir, "");
  EXPECT_STREQ(file_.searchHelpPath, "");

  // 109 characters are the most the data directory holds, while the database paths have room
  // beyond it: "\library.hgd" makes 121.
  const std::string data109 = "d:\\" + std::string(106, 'x');
  Load(nullptr, ("DATA=" + data109 + "\r\n").c_str());
  EXPECT_EQ(file_.dataDir, data109);
  EXPECT_EQ(file_.libraryDbPath, data109 + "\\library.hgd");

  Load(nullptr, ("DATA=" + data109 + "x\r\n").c_str());  // 110 characters: no room for the NUL
  EXPECT_STREQ(file_.dataDir, "");
  EXPECT_STREQ(file_.fileDbPath, "");
  EXPECT_STREQ(file_.systemDbPath, "");
}

// Every slot refers to a text inside the pool; returns the slots as strings.
std::vector<std::string> Slots(const LorvexFile& file) {
  std::vector<std::string> slots;
  for (const char* key : file.userKeys) {
    EXPECT_GE(key, file.userKeyPool);
    EXPECT_LT(key, file.userKeyPool + kUserKeyPoolSize);
    // The NUL must lie before the pool's end, because the copy into a string reads up to it.
    EXPECT_NE(std::memchr(key, 0, file.userKeyPool + kUserKeyPoolSize - key), nullptr);
    slots.emplace_back(key);
  }
  return slots;
}

TEST_F(SettingsTest, AccessKeys) {
  const std::string long40(40, 'k');
  std::vector<std::string> sixty;
  for (int i = 0; i < 60; ++i) sixty.push_back("K" + std::to_string(i));
  // Keys are fetched one by one until the host has no more, so the fetches are one above the
  // number of keys: two keys take 3. Only full slots end it earlier, at 51 without the extra call.
  // The count comes from the host separately and is only held within 0 to 51; it need not match
  // the stored keys, as the first row shows with 5 and none.
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::int16_t count;
    std::vector<std::string> stored;  // the filled slots; the others are empty
    std::int16_t userKeyCount;
    std::size_t fetches;
  } cases[] = {
      {"no keys but a count", {}, 5, {}, 5, 1},
      {"two keys", {"A", "SYSOP"}, 2, {"A", "SYSOP"}, 2, 3},
      {"an empty key", {"", "B"}, 2, {"", "B"}, 2, 3},
      {"more keys than slots", sixty, 60, {sixty.begin(), sixty.begin() + 51}, 51, 51},
      {"a count below zero", {"A"}, -3, {"A"}, 0, 2},
      {"a key longer than the pool is left out",
       {"A", std::string(2000, 'x'), "B"},
       3,
       {"A", "B"},
       3,
       4},
      // 24 keys of 41 bytes fill 984 bytes; the 25th would pass the pool's last byte.
      {"keys that fill the pool", std::vector<std::string>(30, long40), 30,
       std::vector<std::string>(24, long40), 30, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the calls of the previous row, so the number of fetches below is that of this load
    // alone.
    host_.Clear();
    host_.userKeys = c.keys;
    host_.userKeyCount = c.count;
    Load(nullptr, nullptr);
    std::vector<std::string> expected = c.stored;
    // Pads the expected list with empty strings, which makes the comparison cover the unused slots
    // too: they must refer to an empty text.
    expected.resize(kUserKeySlots);
    EXPECT_EQ(Slots(file_), expected);
    EXPECT_EQ(file_.userKeyCount, c.userKeyCount);
    EXPECT_EQ(host_.Count("HostGetUserKey"), c.fetches);
  }
}

TEST_F(SettingsTest, ResetCriteriaSetsTheDefaults) {
  // Each field first gets a value other than its default, so a field that the reset forgets is
  // noticed.
  std::strcpy(file_.criteria, "zip");
  file_.optIncludeCdrom = 0;
  file_.optFileName = 0;
  file_.optShortDesc = 5;
  file_.optLongDesc = 1;
  file_.optNotifySound = 0;
  file_.optCaseSensitive = 1;
  file_.ResetCriteria();
  EXPECT_STREQ(file_.criteria, "");
  EXPECT_EQ(file_.optIncludeCdrom, 1);
  EXPECT_EQ(file_.optFileName, 1);
  EXPECT_EQ(file_.optShortDesc, 0);
  EXPECT_EQ(file_.optLongDesc, 0);
  EXPECT_EQ(file_.optNotifySound, 1);
  EXPECT_EQ(file_.optCaseSensitive, 0);
}

TEST(TrimTrailingTest, RemovesEveryTrailingOccurrence) {
  // A text made only of the character must shrink to nothing without running past its start. The
  // \xE9 rows use a byte that is negative where char is signed, which must still match itself.
  struct Case {
    const char* text;
    char c;
    const char* expected;
  } cases[] = {
      {"c:\\dir\\\\", '\\', "c:\\dir"}, {"\\\\\\", '\\', ""},       {"", '\\', ""},
      {"a\\b", '\\', "a\\b"},           {"x\xE9\xE9", '\xE9', "x"}, {"\xE9x", '\xE9', "\xE9x"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    // The trimming writes into the text it is given, so each row works on a copy and not on the
    // literal.
    std::strcpy(buffer, c.text);
    EXPECT_EQ(TrimTrailing(buffer, c.c), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.text;
  }
}

}  // namespace
