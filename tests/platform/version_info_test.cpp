/*
 * Checks the lookup of version information at two levels. The first works on version blocks in
 * memory: paths, text conversion, key matching, and the refusal of damaged or too deeply nested
 * blocks. The second starts from module files, where a caller asks for the size, supplies a buffer
 * of at least that size, and then queries the copied block. The files are built by the tests,
 * linked beforehand as fixtures, or the project's own module, and a failed read must leave the
 * buffer untouched.
 */
#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/module_builders.h"

namespace {

using platform::GetFileVersionInfo;
using platform::GetFileVersionInfoSize;
using platform::IsVersionBlock;
using platform::VerQueryValue;
using Bytes = std::vector<std::uint8_t>;

// The directory is joined without a separator, so the name has to begin with a slash.
std::string Fixture(const char* name) { return std::string(LORVEXF_VERSION_FIXTURE_DIR) + name; }

// A 32-bit block written out field by field: the root with its fixed file information and
// one StringFileInfo table with one string; no VarFileInfo.
Bytes HandWrittenBlock() {
  ByteBuilder b;
  b.U16(0);                                         // root wLength, set below
  b.U16(52);                                        // wValueLength: the fixed file information
  b.U16(0);                                         // wType: binary
  b.Text16(u"VS_VERSION_INFO");                     // szKey; 6 + 32 = 38 bytes so far
  b.Align(4);                                       // padding to 40
  b.Append(FixedFileInfo(0x00010000, 0x00030000));  // 52 bytes, to 92
  const std::size_t sfi = b.U16(0);                 // StringFileInfo wLength, set below
  b.U16(0);                                         // wValueLength: a block has no value
  b.U16(1);                                         // wType: text
  b.Text16(u"StringFileInfo");                      // to 92 + 36 = 128, aligned
  const std::size_t table = b.U16(0);               // string table wLength
  b.U16(0);                                         // wValueLength
  b.U16(1);                                         // wType
  b.Text16(u"040904e4");                            // to 128 + 24 = 152, aligned
  const std::size_t str = b.U16(0);                 // string wLength
  b.U16(3);                                         // wValueLength: 3 characters with the NUL
  b.U16(1);                                         // wType: text
  b.Text16(u"Name");                                // to 152 + 16 = 168, aligned
  b.Text16(u"ab");                                  // the value, to 174
  // Each length counts from the node's own wLength to the end of its last child, so it can be set
  // only once the contents are written. All four nodes end at 174 here, which gives 174 - 152 = 22
  // for the string, 46 for the table, 82 for StringFileInfo and 174 for the root.
  b.Put16(str, static_cast<std::uint16_t>(b.Size() - str));
  b.Put16(table, static_cast<std::uint16_t>(b.Size() - table));
  b.Put16(sfi, static_cast<std::uint16_t>(b.Size() - sfi));
  b.Put16(0, static_cast<std::uint16_t>(b.Size()));
  return b.bytes;
}

TEST(VersionBlock, ReadsTheHandWrittenBlock) {
  const Bytes block = HandWrittenBlock();
  ASSERT_EQ(block.size(), 174u);
  EXPECT_TRUE(IsVersionBlock(block));
  const auto fixed = VerQueryValue(block, "\\");
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->length, 52u);
  // The result points into the block itself and is no copy, so the block has to outlive it. The
  // offset is the 38 bytes of header and key, padded to 40.
  EXPECT_EQ(fixed->bytes.data(), block.data() + 40);
  const auto name = VerQueryValue(block, "\\StringFileInfo\\040904e4\\Name");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->isText);
  EXPECT_EQ(name->text, "ab");
  EXPECT_EQ(name->length, 3u);
  EXPECT_FALSE(VerQueryValue(block, "\\VarFileInfo\\Translation"));
}

// Lookups as the original service answers them, for both layouts.
TEST(VerQueryValue, LooksUpPathsOfBothLayouts) {
  // The extra string is added to those VersionContent starts with, which supply the other names
  // looked up below.
  VersionContent content;
  content.strings.push_back({"EmptyValue", u""});
  struct Case {
    const char* path;
    bool found;
    std::string text;  // a text value; "" with length 0 for a block
    std::uint32_t length;
  };
  // Empty path parts are skipped, so leading, trailing and doubled backslashes make no difference,
  // while a forward slash does not separate anything. A key has to match over its whole length:
  // neither Company nor CompanyNameX finds CompanyName. Length tells an empty text from a block,
  // since the text still counts its NUL and gives 1 where the block gives 0.
  const Case cases[] = {
      {"\\StringFileInfo\\040904e4\\CompanyName", true, "Vintrelsoft", 12},
      {"\\STRINGFILEINFO\\040904E4\\COMPANYNAME", true, "Vintrelsoft", 12},
      {"\\stringfileinfo\\040904e4\\cOMPANYnAME", true, "Vintrelsoft", 12},
      {"StringFileInfo\\040904e4\\CompanyName", true, "Vintrelsoft", 12},
      {"\\StringFileInfo\\040904e4\\CompanyName\\", true, "Vintrelsoft", 12},
      {"\\\\StringFileInfo\\\\040904e4\\\\CompanyName", true, "Vintrelsoft", 12},
      {"\\StringFileInfo\\040904e4\\FileDescription", true, "File search user utility", 25},
      {"\\StringFileInfo\\040904e4\\EmptyValue", true, "", 1},
      {"\\StringFileInfo\\040904e4", true, "", 0},
      {"\\StringFileInfo", true, "", 0},
      {"/StringFileInfo/040904e4/CompanyName", false, "", 0},
      {"\\StringFileInfo\\040904e4\\Company", false, "", 0},
      {"\\StringFileInfo\\040904e4\\CompanyNameX", false, "", 0},
      {"\\StringFileInfo\\040904b0\\CompanyName", false, "", 0},
      {"\\StringFileInfo\\040904e4\\NoSuchValue", false, "", 0},
      {"\\NoSuchBlock", false, "", 0},
  };
  for (const Bytes& block : {MakeVersionBlock32(content), MakeVersionBlock16(content)}) {
    // The 32-bit header has three words, so its key starts at byte 6 with the V. The 16-bit header
    // lacks wType and its key starts at byte 4, which puts the underscore of VS_VERSION_INFO at
    // byte 6.
    const bool wide = block[6] == 'V';
    ASSERT_TRUE(IsVersionBlock(block)) << wide;
    for (const Case& c : cases) {
      const auto value = VerQueryValue(block, c.path);
      // A mismatch ends the test here, so the lines below read a value only where one was both
      // expected and found.
      ASSERT_EQ(value.has_value(), c.found) << c.path << " wide=" << wide;
      if (!value) continue;
      EXPECT_EQ(value->text, c.text) << c.path << " wide=" << wide;
      EXPECT_EQ(value->length, c.length) << c.path << " wide=" << wide;
    }
    // A path with no parts left after splitting names the root, whose value is the fixed file
    // information.
    for (const char* root : {"\\", "", "\\\\"}) {
      const auto fixed = VerQueryValue(block, root);
      ASSERT_TRUE(fixed) << root;
      EXPECT_FALSE(fixed->isText);
      EXPECT_EQ(fixed->bytes.size(), 52u);
      EXPECT_EQ(Bytes(fixed->bytes.begin(), fixed->bytes.end()),
                FixedFileInfo(0x00010000, 0x00030000));
    }
    // The value is two little-endian words, 0x0409 and 0x04E4, the same language and code page
    // that the string table's key 040904e4 spells out. It is binary, so its length is in bytes and
    // counts no NUL.
    for (const char* path : {"\\VarFileInfo\\Translation", "\\varfileinfo\\translation"}) {
      const auto translation = VerQueryValue(block, path);
      ASSERT_TRUE(translation) << path;
      EXPECT_FALSE(translation->isText);
      EXPECT_EQ(Bytes(translation->bytes.begin(), translation->bytes.end()),
                (Bytes{0x09, 0x04, 0xE4, 0x04}));
      EXPECT_EQ(translation->length, 4u);
    }
    EXPECT_FALSE(VerQueryValue(block, nullptr));
  }
}

TEST(VerQueryValue, ConvertsTextsToCodePage1252) {
  VersionContent content;
  content.strings = {{"CompanyName", u"\u20AC caf\u00E9 \u4E2D"}};
  const auto value =
      VerQueryValue(MakeVersionBlock32(content), "\\StringFileInfo\\040904e4\\CompanyName");
  ASSERT_TRUE(value);
  // The euro sign becomes 0x80, e acute becomes 0xE9, and the Chinese character, which has no
  // place in the code page, becomes a question mark. The length is the 8 converted characters plus
  // the NUL.
  EXPECT_EQ(value->text, "\x80 caf\xE9 ?");
  EXPECT_EQ(value->length, 9u);
}

TEST(VerQueryValue, KeysMatchWithoutRegardToCaseInCodePage1252) {
  VersionContent content;
  content.strings = {{"N\xE9", u"x"}};  // a key with e acute
  const Bytes block = MakeVersionBlock32(content);
  // 0xC9 is the capital of 0xE9, so case folding has to reach beyond ASCII. The accent still
  // counts: a plain e does not match.
  EXPECT_TRUE(VerQueryValue(block, "\\StringFileInfo\\040904e4\\n\xC9"));
  EXPECT_FALSE(VerQueryValue(block, "\\StringFileInfo\\040904e4\\ne"));
}

TEST(VerQueryValue, TextCountedInBytesEndsAtItsNul) {
  // Some compilers give a text's wValueLength in bytes, which runs past the node.
  VersionContent content;
  content.strings = {{"CompanyName", u"Vintrelsoft"}};
  Bytes block = MakeVersionBlock32(content);
  // The CompanyName node: its key follows wLength, wValueLength and wType.
  ByteBuilder key;
  key.Text16(u"CompanyName");
  // The search is for the key as stored, in 16-bit characters. Stepping back over the three header
  // words, 6 bytes, gives the start of the node, and its wValueLength is then at node + 2.
  const auto found = std::search(block.begin(), block.end(), key.bytes.begin(), key.bytes.end());
  ASSERT_NE(found, block.end());
  const std::size_t node = static_cast<std::size_t>(found - block.begin()) - 6;
  ASSERT_EQ(block[node + 2], 12);
  // The 11 letters and the NUL make 12 characters or 24 bytes. Only the low byte needs changing,
  // as both numbers fit in it.
  block[node + 2] = 24;
  const auto after = VerQueryValue(block, "\\StringFileInfo\\040904e4\\CompanyName");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->text, "Vintrelsoft");
  EXPECT_TRUE(IsVersionBlock(block));
}

// Damage to one field of the hand-written block.
TEST(VersionBlock, DamagedBlocks) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // Writes the low byte first, as the block stores its words.
  const auto put16 = [](Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
  };
  // The offsets are those worked out in HandWrittenBlock: StringFileInfo at 92, its table at 128,
  // the string at 152. A root length of 30 stops inside the root key, which needs 38 bytes, and a
  // table length of 20 stops inside the table key, which needs 24. The string's length of 40 would
  // end at 192, past the 174 of its parent. A child length of zero would give a walk over the
  // children no way forward.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"too short for a header", [](Bytes& b) { b.resize(3); }},
      {"root length past the end", [&](Bytes& b) { put16(b, 0, 400); }},
      {"root length zero", [&](Bytes& b) { put16(b, 0, 0); }},
      {"root key other than VS_VERSION_INFO", [](Bytes& b) { b[6] = 'W'; }},
      {"root key without NUL", [&](Bytes& b) { put16(b, 0, 30); }},
      {"fixed information past the root", [&](Bytes& b) { put16(b, 2, 200); }},
      {"child length past the parent", [&](Bytes& b) { put16(b, 92, 200); }},
      {"child length zero", [&](Bytes& b) { put16(b, 92, 0); }},
      {"child too short for its header", [&](Bytes& b) { put16(b, 92, 4); }},
      {"child key without NUL", [&](Bytes& b) { put16(b, 128, 20); }},
      {"grandchild past its parent", [&](Bytes& b) { put16(b, 152, 40); }},
  };
  for (const Case& c : cases) {
    // Every row damages a fresh block, so no damage carries over to the next one.
    Bytes block = HandWrittenBlock();
    c.damage(block);
    EXPECT_FALSE(IsVersionBlock(block)) << c.what;
    // The lookup must refuse the block as well, even where the damage is outside the string it
    // asks for, as with the root's wValueLength.
    EXPECT_FALSE(VerQueryValue(block, "\\StringFileInfo\\040904e4\\Name")) << c.what;
  }
}

TEST(VersionBlock, NestingIsBounded) {
  VersionNode node = VersionNode::Text("Leaf", u"x");
  // Each turn wraps the node so far in one more block, which puts the leaf 40 blocks deep. The
  // lengths are written by the same builder code as for other blocks, so depth is what the check
  // has to catch. Ordinary strings lie only three levels below the root.
  for (int i = 0; i < 40; ++i) node = VersionNode::Block("B", {node});
  VersionNode root = VersionNode::Binary("VS_VERSION_INFO", FixedFileInfo(1, 2));
  root.children.push_back(node);
  ByteBuilder b;
  WriteVersion32(b, root);
  EXPECT_FALSE(IsVersionBlock(b.bytes));
}

// ---------------------------------------------------------------------------------------
// Files

struct ModuleCase {
  // Labels the failure messages.
  const char* what;
  std::string path;
  Bytes block;  // the version block the file holds
};

TEST(GetFileVersionInfo, ReadsTheBlockOfEveryKindOfModule) {
  // The block comes back in the layout the file stores: the NE module yields the 16-bit form, with
  // no conversion to the 32-bit one.
  const Bytes block32 = MakeVersionBlock32(), block16 = MakeVersionBlock16();
  TempFile elf64("v64.so", ElfFixture(true, MakeResFile({VersionResource(block32)})).b.bytes);
  TempFile elf32("v32.so", ElfFixture(false, MakeResFile({VersionResource(block32)})).b.bytes);
  TempFile pe("v.dll", PeFixture({VersionResource(block32)}).b.bytes);
  TempFile ne("v16.dll", NeFixture({VersionResource(block16)}).b.bytes);
  const ModuleCase cases[] = {
      {"ELF64", elf64.Path(), block32},
      {"ELF32", elf32.Path(), block32},
      {"PE32", pe.Path(), block32},
      {"NE", ne.Path(), block16},
  };
  for (const ModuleCase& c : cases) {
    ASSERT_EQ(GetFileVersionInfoSize(c.path.c_str()), c.block.size()) << c.what;
    // An exact fit is copied; one byte short copies nothing.
    Bytes out(c.block.size() + 4, 0xCC);
    // The buffer is four bytes longer than the block, and its last four must keep their 0xCC,
    // which shows that the copy stops at the block's end.
    ASSERT_TRUE(GetFileVersionInfo(c.path.c_str(), out)) << c.what;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.block.size()), c.block) << c.what;
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xCC)) << c.what;
    Bytes shorter(c.block.size() - 1, 0xCC);
    EXPECT_FALSE(GetFileVersionInfo(c.path.c_str(), shorter)) << c.what;
    EXPECT_EQ(shorter, Bytes(c.block.size() - 1, 0xCC)) << c.what;
  }
}

TEST(GetFileVersionInfo, ReadsTheLinkedDlls) {
  for (const char* name : {"/fixture-x86.dll", "/fixture-x64.dll"}) {
    const std::string path = Fixture(name);
    const std::uint32_t size = GetFileVersionInfoSize(path.c_str());
    ASSERT_GT(size, 0u) << name;
    // The size reported before is used exactly, as a caller would do it.
    Bytes info(size);
    ASSERT_TRUE(GetFileVersionInfo(path.c_str(), info));
    const auto fixed = VerQueryValue(info, "\\");
    ASSERT_TRUE(fixed);
    ASSERT_EQ(fixed->bytes.size(), 52u);
    // In little-endian order these are the signature 0xFEEF04BD, the structure version 1.0 and the
    // two halves of the file version, 0x00010000 and 0x00030000, which read as 1.0.3.0.
    EXPECT_EQ(Bytes(fixed->bytes.begin(), fixed->bytes.begin() + 16),
              (Bytes{0xBD, 0x04, 0xEF, 0xFE, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0}));
    const auto empty = VerQueryValue(info, "\\StringFileInfo\\040904E4\\EmptyValue");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
    EXPECT_EQ(empty->length, 1u);
    const auto version = VerQueryValue(info, "\\StringFileInfo\\040904e4\\FileVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text, "1.0.3");
    EXPECT_EQ(version->length, 6u);
  }
}

TEST(GetFileVersionInfoSize, FilesWithoutSoundVersionInformation) {
  Bytes damaged = MakeVersionBlock32();
  damaged[92] = 0xFF;  // the length of StringFileInfo, now past the root
  damaged[93] = 0xFF;
  const Bytes block = MakeVersionBlock32();
  const Bytes cut(block.begin(), block.end() - 8);  // resource shorter than its wLength
  platform::Resource otherName = VersionResource(block);
  // Version information is looked up under resource name 1, so the same sound block under name 2
  // must not be found.
  otherName.name = platform::ResourceId::Number(2);
  TempFile noVersion("nov.so", ElfFixture(true, MakeResFile({{platform::ResourceId::Number(5),
                                                              platform::ResourceId::Number(100),
                                                              0x0409,
                                                              {1, 2}}}))
                                   .b.bytes);
  TempFile damagedBlock("dmg.so",
                        ElfFixture(true, MakeResFile({VersionResource(damaged)})).b.bytes);
  TempFile cutBlock("cut.so", ElfFixture(true, MakeResFile({VersionResource(cut)})).b.bytes);
  TempFile secondName("name2.so", ElfFixture(true, MakeResFile({otherName})).b.bytes);
  // Only the first seven bytes of an ELF file: enough to be recognised by its magic, too short for
  // a whole header.
  TempFile damagedModule("dmgmod.so", Bytes{0x7F, 'E', 'L', 'F', 2, 1, 1});
  const std::string cases[] = {
      "",
      LORVEXF_BINARY_DIR "/no-such-module.dll",
      LORVEXF_SOURCE_DIR "/tests/version/data/fixture.rc",
      noVersion.Path(),
      damagedBlock.Path(),
      cutBlock.Path(),
      secondName.Path(),
      damagedModule.Path(),
  };
  for (const std::string& path : cases) {
    // Both calls have to agree: a size of 0 goes with a refused read, even when the buffer has
    // ample room.
    EXPECT_EQ(GetFileVersionInfoSize(path.c_str()), 0u) << path;
    Bytes out(1024, 0xCC);
    EXPECT_FALSE(GetFileVersionInfo(path.c_str(), out)) << path;
    EXPECT_EQ(out, Bytes(1024, 0xCC)) << path;
  }
  // Null stands apart from the table because a std::string cannot be made from it.
  EXPECT_EQ(GetFileVersionInfoSize(nullptr), 0u);
}

}  // namespace

namespace {

// The version resource of our own module, as a host reads it.
TEST(GetFileVersionInfo, ReadsTheBuiltModule) {
  const char* path = LORVEXF_BINARY_DIR "/lorvexf.so";
  const std::uint32_t size = GetFileVersionInfoSize(path);
  ASSERT_GT(size, 0u);
  Bytes info(size);
  ASSERT_TRUE(GetFileVersionInfo(path, info));
  const auto fixed = VerQueryValue(info, "\\");
  ASSERT_TRUE(fixed);
  ASSERT_EQ(fixed->bytes.size(), 52u);
  // Puts a little-endian 32-bit value together. The top byte is widened to unsigned before its
  // shift, since a signature byte of 0xFE moved up by 24 does not fit in an int.
  const auto word = [&](std::size_t at) {
    return fixed->bytes[at] | fixed->bytes[at + 1] << 8 | fixed->bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(fixed->bytes[at + 3]) << 24;
  };
  EXPECT_EQ(word(0), platform::kFixedFileInfoSignature);
  EXPECT_EQ(word(8), 0x00010000u);  // file version 1.0.3.0
  EXPECT_EQ(word(12), 0x00030000u);
  EXPECT_EQ(word(16), 0x00010000u);  // product version 1.0.2.0
  EXPECT_EQ(word(20), 0x00020000u);
  const auto translation = VerQueryValue(info, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(Bytes(translation->bytes.begin(), translation->bytes.end()),
            (Bytes{0x09, 0x04, 0xE4, 0x04}));
  const auto original = VerQueryValue(info, "\\StringFileInfo\\040904e4\\OriginalFilename");
  ASSERT_TRUE(original);
  // This is the name recorded in the resource, which differs from that of the file on disk,
  // lorvexf.so.
  EXPECT_EQ(original->text, "LORVEXF.DLL");
}

}  // namespace
