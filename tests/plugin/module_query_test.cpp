// The module file queries: GetModuleFileSize and VerifyModule on real module files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "lorvexf/entry_points.h"
#include "plugin/plugin.h"
#include "support/fake_host.h"
#include "support/module_builders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A plug-in whose GetFileName names a given file.
class FilePlugin : public Plugin {
 public:
  // The path is kept in the object, so the pointer GetFileName returns stays valid while the
  // plug-in lives.
  explicit FilePlugin(std::string path) : Plugin(3), path_(std::move(path)) {}
  const char* GetFileName() override { return path_.c_str(); }
  std::uint16_t GetType() override { return 0; }

 private:
  std::string path_;
};

// Larger than the longest text expected here, 255 characters and a NUL, so 44 sentinel bytes
// remain behind it to reveal an overrun.
constexpr std::size_t kBufferSize = 300;

// The four output buffers, filled with a sentinel; company starts as the expected name.
struct Texts {
  // Goes in and out: it carries the expected company into VerifyModule and holds the file's
  // company afterwards.
  char company[kBufferSize];
  char internalName[kBufferSize];
  char fileVersion[kBufferSize];
  char fileDescription[kBufferSize];

  // The fill has to come before the copy, or it would wipe out the expected name. The name and its
  // NUL must fit in kBufferSize.
  explicit Texts(const char* expectedCompany) {
    for (char* b : {company, internalName, fileVersion, fileDescription}) {
      std::memset(b, 0xCC, kBufferSize);
    }
    std::strcpy(company, expectedCompany);
  }
  // Checks from the given index to the end of a full kBufferSize buffer. Passing the text length
  // plus one skips the text and its NUL.
  static bool Untouched(const char* b, std::size_t from = 0) {
    for (std::size_t i = from; i < kBufferSize; ++i) {
      if (b[i] != '\xCC') return false;
    }
    return true;
  }
};

// A record laid out like the fixed file information; only bytes 8-15 matter.
struct Expected {
  std::uint8_t bytes[52] = {};
  Expected(std::uint32_t ms, std::uint32_t ls) {
    std::memcpy(bytes + 8, &ms, 4);
    std::memcpy(bytes + 12, &ls, 4);
  }
};

// Calls VerifyModule in mode 1 with four separate buffers. Tests of other modes or of shared
// buffers call the method directly.
std::uint16_t Verify(Plugin& plugin, const void* expected, Texts& t) {
  return plugin.VerifyModule(1, expected, t.company, t.internalName, t.fileVersion,
                             t.fileDescription);
}

// Pairs a module file with the texts its version resource should yield; what labels failures.
struct Module {
  const char* what;
  std::string path;
  const char* fileVersion;
  const char* fileDescription;
  const char* internalName;
};

// Joins without a separator, so name has to begin with a slash.
std::string Fixture(const char* name) { return std::string(LORVEXF_VERSION_FIXTURE_DIR) + name; }

// The temporary files are declared before modules because members are initialized in declaration
// order and the list reads their paths.
class ModuleQueryTest : public ::testing::Test {
 protected:
  fakehost::FakeHost host;
  TempFile elf{"mq.so",
               ElfFixture(true, MakeResFile({VersionResource(MakeVersionBlock32())})).b.bytes};
  TempFile ne{"mq16.dll", NeFixture({VersionResource(MakeVersionBlock16())}).b.bytes};
  // Every module here has file version 1.0.3.0 and the company "Vintrelsoft".
  std::vector<Module> modules = {
      {"PE32", Fixture("/fixture-x86.dll"), "1.0.3", "Version fixture", "FIXTURE"},
      {"PE32+", Fixture("/fixture-x64.dll"), "1.0.3", "Version fixture", "FIXTURE"},
      {"ELF", elf.Path(), "0.50", "File search user utility", "Lorvex for File"},
      {"NE", ne.Path(), "0.50", "File search user utility", "Lorvex for File"},
      {"our module", LORVEXF_BINARY_DIR "/lorvexf.so", "0.50", "File search user utility",
       "Lorvex for File"},
  };
};

TEST_F(ModuleQueryTest, VersionComparisons) {
  struct Case {
    std::uint32_t ms, ls;
    const char* company;
    std::uint16_t result;
  };
  const Case cases[] = {
      {0x00010000, 0x00030000, "Vintrelsoft", 0},
      {0x00010000, 0x00020000, "Vintrelsoft", 2},
      {0x00010000, 0x00040000, "Vintrelsoft", 0},
      {0x00000005, 0x00000000, "Vintrelsoft", 3},
      {0x00000005, 0xFFFFFFFF, "Vintrelsoft", 3},
      {0x00020000, 0x00000000, "Vintrelsoft", 4},
      {0x00020000, 0xFFFFFFFF, "Vintrelsoft", 4},
      {0x00010000, 0x00030000, "vINTRELSOFT", 0},  // case does not matter
      {0x00010000, 0x00020000, "VINTRELSOFT", 2},
      {0x00010000, 0x00030000, "Vintrelsoft Inc", 7},
      {0x00010000, 0x00030000, "Vintrelsof", 7},
      {0x00020000, 0x00030000, "", 7},  // the company is compared first
  };
  for (const Module& m : modules) {
    FilePlugin plugin(m.path);
    for (const Case& c : cases) {
      // Built anew for each row, since VerifyModule overwrites the expected company with the one
      // from the file.
      Texts t(c.company);
      const Expected expected(c.ms, c.ls);
      const std::string row = std::string(m.what) + " " + c.company + " " + std::to_string(c.ms) +
                              "/" + std::to_string(c.ls);
      EXPECT_EQ(Verify(plugin, expected.bytes, t), c.result) << row;
      // The texts are copied in every case, a mismatch included.
      EXPECT_STREQ(t.company, "Vintrelsoft") << row;
      EXPECT_STREQ(t.fileVersion, m.fileVersion) << row;
      EXPECT_STREQ(t.fileDescription, m.fileDescription) << row;
      EXPECT_STREQ(t.internalName, m.internalName) << row;
      EXPECT_TRUE(Texts::Untouched(t.internalName, std::strlen(m.internalName) + 1)) << row;
    }
  }
  // The queries work on the file alone: no host service was called in any row.
  EXPECT_TRUE(host.calls().empty());
}

TEST_F(ModuleQueryTest, NullExpectedVersionGivesOneAndCopiesTheTexts) {
  for (const Module& m : modules) {
    FilePlugin plugin(m.path);
    // The company does not match on purpose. The result is still 1 and not 7, so a null expected
    // version takes precedence over the company comparison.
    Texts t("Someone else");
    EXPECT_EQ(Verify(plugin, nullptr, t), 1) << m.what;
    EXPECT_STREQ(t.company, "Vintrelsoft") << m.what;
    EXPECT_STREQ(t.fileVersion, m.fileVersion) << m.what;
    EXPECT_STREQ(t.fileDescription, m.fileDescription) << m.what;
    EXPECT_STREQ(t.internalName, m.internalName) << m.what;
  }
}

TEST_F(ModuleQueryTest, TextsAreCopiedInTheirOrder) {
  // One buffer for all four: the last copy, InternalName, is what remains.
  FilePlugin plugin(modules[0].path);
  char shared[kBufferSize] = "Vintrelsoft";
  const Expected expected(0x00010000, 0x00030000);
  // The result 0 shows that the expected company is read before the first copy replaces it in the
  // shared buffer.
  EXPECT_EQ(plugin.VerifyModule(1, expected.bytes, shared, shared, shared, shared), 0);
  EXPECT_STREQ(shared, "FIXTURE");
  // company and fileVersion shared: FileVersion is copied after CompanyName.
  Texts t("Vintrelsoft");
  // InternalName gets its own buffer here, so it cannot hide which of the two earlier copies came
  // last.
  EXPECT_EQ(plugin.VerifyModule(1, expected.bytes, t.company, t.internalName, t.company,
                                t.fileDescription),
            0);
  EXPECT_STREQ(t.company, "1.0.3");
}

// A missing translation is decided before the other checks: a null expected version would
// otherwise give 1, and the company "Other" would give 7.
TEST_F(ModuleQueryTest, VersionResourcesWithoutTranslationGiveZeroAndCopyNothing) {
  VersionContent empty;
  empty.translations = {};
  VersionContent noVarFileInfo;
  noVarFileInfo.withVarFileInfo = false;
  for (const VersionContent& content : {empty, noVarFileInfo}) {
    TempFile file(
        "notr.so",
        ElfFixture(true, MakeResFile({VersionResource(MakeVersionBlock32(content))})).b.bytes);
    FilePlugin plugin(file.Path());
    for (const void* expected : {static_cast<const void*>(Expected(0x00020000, 0).bytes),
                                 static_cast<const void*>(nullptr)}) {
      Texts t("Other");
      EXPECT_EQ(Verify(plugin, expected, t), 0);
      EXPECT_STREQ(t.company, "Other");
      // Six is "Other" plus its NUL; the bytes behind must still be the sentinel.
      EXPECT_TRUE(Texts::Untouched(t.company, 6));
      EXPECT_TRUE(Texts::Untouched(t.internalName));
      EXPECT_TRUE(Texts::Untouched(t.fileVersion));
      EXPECT_TRUE(Texts::Untouched(t.fileDescription));
    }
  }
}

// Covers the ways to have no usable version block: an empty name, an absent file, a block with a
// broken length, a truncated module and a module without a version resource. In these cases the
// buffers keep what the caller put in.
TEST_F(ModuleQueryTest, FilesWithoutVersionInformationGiveOneAndCopyNothing) {
  Bytes damaged = MakeVersionBlock32();
  damaged[92] = 0xFF;  // the length of StringFileInfo, now past the root
  damaged[93] = 0xFF;
  TempFile damagedFile("dmg.so", ElfFixture(true, MakeResFile({VersionResource(damaged)})).b.bytes);
  Bytes cutPe = PeFixture({VersionResource(MakeVersionBlock32())}).b.bytes;
  cutPe.resize(0x210);  // the resource section cut off inside its directory
  TempFile brokenModule("brk.dll", cutPe);
  TempFile noVersion("nov.so", ElfFixture(true, MakeResFile({})).b.bytes);
  const std::string paths[] = {
      "",
      LORVEXF_BINARY_DIR "/no-such-module.dll",
      damagedFile.Path(),
      brokenModule.Path(),
      noVersion.Path(),
  };
  for (const std::string& path : paths) {
    FilePlugin plugin(path);
    Texts t("Vintrelsoft");
    const Expected expected(0x00010000, 0x00030000);
    EXPECT_EQ(Verify(plugin, expected.bytes, t), 1) << path;
    EXPECT_STREQ(t.company, "Vintrelsoft") << path;
    EXPECT_TRUE(Texts::Untouched(t.company, 12)) << path;
    EXPECT_TRUE(Texts::Untouched(t.internalName)) << path;
    EXPECT_TRUE(Texts::Untouched(t.fileVersion)) << path;
    EXPECT_TRUE(Texts::Untouched(t.fileDescription)) << path;
  }
}

// Returns 1 like a file without version information, but here the texts are still copied, since
// the string table does not depend on the fixed record.
TEST_F(ModuleQueryTest, UnreadableFixedInformationGivesOne) {
  VersionContent content;
  content.fixed = FixedFileInfo(0x00010000, 0x00030000);
  content.fixed[0] = 0;  // not the signature
  VersionContent shortFixed;
  // Too short as well: 16 bytes in place of the full 52.
  shortFixed.fixed = Bytes(16, 0);
  for (const VersionContent& s : {content, shortFixed}) {
    TempFile file("fx.so",
                  ElfFixture(true, MakeResFile({VersionResource(MakeVersionBlock32(s))})).b.bytes);
    FilePlugin plugin(file.Path());
    Texts t("Vintrelsoft");
    const Expected expected(0x00010000, 0x00030000);
    EXPECT_EQ(Verify(plugin, expected.bytes, t), 1);
    EXPECT_STREQ(t.internalName, "Lorvex for File");
  }
}

TEST_F(ModuleQueryTest, TextsUnderTheFirstTranslationOnly) {
  VersionContent content;
  // The table key is the language followed by the code page in hexadecimal, so 040704b0 belongs to
  // the translation {0x0407, 0x04B0}.
  content.tableKey = "040704b0";
  content.translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}};
  VersionContent otherFirst = content;
  // The same pairs in reverse order. The existing table is now named by the second pair, which
  // must not be tried as a fallback.
  otherFirst.translations = {{0x0409, 0x04E4}, {0x0407, 0x04B0}};
  TempFile first(
      "tr1.so",
      ElfFixture(true, MakeResFile({VersionResource(MakeVersionBlock32(content))})).b.bytes);
  TempFile second(
      "tr2.so",
      ElfFixture(true, MakeResFile({VersionResource(MakeVersionBlock32(otherFirst))})).b.bytes);
  const Expected expected(0x00010000, 0x00030000);
  {
    FilePlugin plugin(first.Path());
    Texts t("Vintrelsoft");
    EXPECT_EQ(Verify(plugin, expected.bytes, t), 0);
    EXPECT_STREQ(t.internalName, "Lorvex for File");
  }
  {
    // Under 040904e4 there is no table: the texts are empty, so the company differs.
    FilePlugin plugin(second.Path());
    Texts t("Vintrelsoft");
    EXPECT_EQ(Verify(plugin, expected.bytes, t), 7);
    EXPECT_STREQ(t.company, "");
    EXPECT_STREQ(t.internalName, "");
    EXPECT_STREQ(t.fileVersion, "");
    EXPECT_STREQ(t.fileDescription, "");
  }
}

TEST_F(ModuleQueryTest, LongTextsAreCutTo255Characters) {
  VersionContent content;
  // The lengths surround the limit: 255 fits exactly, 256 loses one character and 400 is cut well
  // inside the text.
  content.strings = {{"CompanyName", u"Vintrelsoft"},
                     {"FileDescription", std::u16string(400, u'd')},
                     {"FileVersion", std::u16string(255, u'v')},
                     {"InternalName", std::u16string(256, u'i')}};
  TempFile file(
      "long.so",
      ElfFixture(true, MakeResFile({VersionResource(MakeVersionBlock32(content))})).b.bytes);
  FilePlugin plugin(file.Path());
  Texts t("Vintrelsoft");
  EXPECT_EQ(Verify(plugin, nullptr, t), 1);
  EXPECT_EQ(std::string(t.fileDescription), std::string(255, 'd'));
  EXPECT_EQ(std::string(t.fileVersion), std::string(255, 'v'));
  EXPECT_EQ(std::string(t.internalName), std::string(255, 'i'));
  for (const char* b : {t.fileDescription, t.fileVersion, t.internalName}) {
    // Characters take indexes 0 to 254 and the NUL index 255, so the first byte that must be
    // untouched is 256.
    EXPECT_TRUE(Texts::Untouched(b, 256));
  }
}

TEST_F(ModuleQueryTest, MissingTextsAreCopiedEmpty) {
  VersionContent content;
  // FileDescription and InternalName are left out. Their buffers must receive an empty text
  // instead of keeping the sentinel, and the result is not affected.
  content.strings = {{"CompanyName", u"Vintrelsoft"}, {"FileVersion", u"0.50"}};
  TempFile file(
      "few.so",
      ElfFixture(true, MakeResFile({VersionResource(MakeVersionBlock32(content))})).b.bytes);
  FilePlugin plugin(file.Path());
  Texts t("Vintrelsoft");
  const Expected expected(0x00010000, 0x00030000);
  EXPECT_EQ(Verify(plugin, expected.bytes, t), 0);
  EXPECT_STREQ(t.fileVersion, "0.50");
  EXPECT_STREQ(t.fileDescription, "");
  EXPECT_STREQ(t.internalName, "");
}

TEST_F(ModuleQueryTest, OtherModesGiveFiveAndTouchNothing) {
  FilePlugin plugin(modules[0].path);
  // Mode 1 is the one that verifies. Zero, its neighbour 2, a negative value and the largest one
  // are refused before the buffers are used, even though file, company and version would match.
  for (std::int32_t mode : {0, 2, -1, 0x7FFFFFFF}) {
    Texts t("Vintrelsoft");
    const Expected expected(0x00010000, 0x00030000);
    EXPECT_EQ(plugin.VerifyModule(mode, expected.bytes, t.company, t.internalName, t.fileVersion,
                                  t.fileDescription),
              5)
        << mode;
    EXPECT_TRUE(Texts::Untouched(t.internalName)) << mode;
    EXPECT_STREQ(t.company, "Vintrelsoft");
  }
}

TEST_F(ModuleQueryTest, FileSizeIsTheSizeOfTheFile) {
  for (const Module& m : modules) {
    FilePlugin plugin(m.path);
    // The file system's own size is the reference; file_size throws if the fixture is missing, so
    // that cannot pass as a size of 0.
    EXPECT_EQ(plugin.GetModuleFileSize(), std::filesystem::file_size(m.path)) << m.what;
  }
  TempFile empty("empty.bin", {});
  // An existing empty file, an empty name, an absent file and a directory all report 0, so a
  // caller cannot tell them apart by size.
  for (const std::string& path :
       {std::string(empty.Path()), std::string(""),
        std::string(LORVEXF_BINARY_DIR "/no-such-module.dll"), std::string(LORVEXF_BINARY_DIR)}) {
    FilePlugin plugin(path);
    EXPECT_EQ(plugin.GetModuleFileSize(), 0u) << path;
  }
}

TEST_F(ModuleQueryTest, DosPathsNameTheFile) {
  const std::filesystem::path dir = std::filesystem::path(modules[0].path).parent_path();
  // Maps drive Q to the fixture directory, and has to be set before the queries resolve the path.
  ASSERT_EQ(setenv("LORVEXF_DRIVE_Q", dir.c_str(), 1), 0);
  // The drive letter is lower case and the file name upper case, while the variable ends in Q and
  // the fixture is fixture-x86.dll, so finding it needs matching without regard to case.
  FilePlugin plugin("q:\\FIXTURE-X86.DLL");
  EXPECT_EQ(plugin.GetModuleFileSize(), std::filesystem::file_size(modules[0].path));
  Texts t("Vintrelsoft");
  const Expected expected(0x00010000, 0x00030000);
  EXPECT_EQ(Verify(plugin, expected.bytes, t), 0);
  EXPECT_STREQ(t.internalName, "FIXTURE");
  // The environment belongs to the whole process, so the mapping is removed before later tests
  // run.
  unsetenv("LORVEXF_DRIVE_Q");
}

// LorvexFile inherits both queries, and its GetFileName is the empty text.
TEST_F(ModuleQueryTest, LorvexFileHasNoModuleFile) {
  char buffer[64];
  // Asserted first, so the queries on handle 21 are not made if this call fails.
  ASSERT_EQ(PLUGTYPE(21, buffer), 1);
  EXPECT_EQ(PLUGDLLSIZE(21), 0u);
  Texts t("Vintrelsoft");
  const Expected expected(0x00010000, 0x00030000);
  // Gives the same result as an empty path in the tests above, with the caller's buffers left
  // alone.
  EXPECT_EQ(PLUGDLLVERIFY(21, 1, expected.bytes, t.company, t.internalName, t.fileVersion,
                          t.fileDescription),
            1);
  EXPECT_STREQ(t.company, "Vintrelsoft");
  EXPECT_TRUE(Texts::Untouched(t.company, 12));
  EXPECT_TRUE(Texts::Untouched(t.internalName));
  EXPECT_TRUE(Texts::Untouched(t.fileVersion));
  EXPECT_TRUE(Texts::Untouched(t.fileDescription));
  // The mode is checked before the file matters: mode 2 gives 5 although there is no file to read.
  EXPECT_EQ(PLUGDLLVERIFY(21, 2, expected.bytes, t.company, t.internalName, t.fileVersion,
                          t.fileDescription),
            5);
  EXPECT_TRUE(Texts::Untouched(t.internalName));
  PLUGDESTROY(21);
}

}  // namespace
