/*
 * Checks the readers that turn a .res image or an ELF, PE or NE module into a list of resources,
 * and the lookup by type and name. Fixtures build a sound image in memory and remember the offsets
 * of chosen fields. One test shows that the untouched image parses, then a table of cases spoils a
 * fresh copy each time. Two outcomes are kept apart throughout: no value for damage or a foreign
 * file, and an empty list for a sound module without resources. Other tests read files from disk,
 * so the built module, its .res file and the linked DLLs must exist before the run.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/byte_builder.h"
#include "support/module_builders.h"
#include "support/res_builder.h"

namespace {

using platform::ParseModuleResources;
using platform::ParseResFile;
using platform::Resource;
using platform::ResourceId;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector instead of an error. ParseResFile refuses
// empty input, so a missing file still shows up as a failed ASSERT_TRUE(list) in the caller.
Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The string form of an identifier, the counterpart of ResourceId::Number: the flag is false and
// the number stays 0.
ResourceId Named(std::u16string name) { return ResourceId{false, 0, std::move(name)}; }

// ---------------------------------------------------------------------------------------
// .res

// The marker entry and one resource with a named type and a numbered name, field by field.
struct ResFixture {
  ByteBuilder b;
  // Offsets into b.bytes, not pointers, so they stay valid while the buffer grows. For this layout
  // dataSizeAt is 32, headerSizeAt 36 and typeAt 40.
  std::size_t dataSizeAt, headerSizeAt, typeAt, nameAt;

  // The order of the calls is the file layout, and the damage cases rely on it. Some of them use
  // literal offsets into the marker, such as 10 for its type number, so a field added or moved
  // here shifts what they hit.
  ResFixture() {
    // Marker entry: 32 bytes, no data, type 0 and name 0.
    b.U32(0);       // DataSize
    b.U32(32);      // HeaderSize
    b.U16(0xFFFF);  // type: ordinal follows
    b.U16(0);       // type 0
    b.U16(0xFFFF);  // name: ordinal follows
    b.U16(0);       // name 0
    b.U32(0);       // DataVersion
    b.U16(0);       // MemoryFlags
    b.U16(0);       // LanguageId
    b.U32(0);       // Version
    b.U32(0);       // Characteristics
    // The resource: type "AB" (a string), name 7 (an ordinal), language 0x0409, 3 data bytes.
    dataSizeAt = b.U32(3);     // DataSize
    headerSizeAt = b.U32(0);   // HeaderSize, set below
    typeAt = b.Text16(u"AB");  // type, NUL-terminated UTF-16: 6 bytes
    nameAt = b.U16(0xFFFF);    // name: ordinal follows
    b.U16(7);                  // name 7
    b.Align(4);                // DWORD pad after the name (offset 46 -> 48)
    b.U32(0);                  // DataVersion
    b.U16(0x1030);             // MemoryFlags
    b.U16(0x0409);             // LanguageId
    b.U32(0);                  // Version
    b.U32(0);                  // Characteristics
    // The size is known only once the variable-length type and name are written. It counts from
    // the entry's own DataSize field to the first data byte: 8 bytes of sizes, 6 of type, 4 of
    // name, 2 of padding and 16 of fixed fields make 36.
    b.Put32(headerSizeAt, static_cast<std::uint32_t>(b.Size() - 32));
    b.U8(0xA1);  // data
    b.U8(0xA2);
    b.U8(0xA3);
    b.Align(4);  // DWORD pad after the data
  }
};

// Shows that the untouched fixture parses. Without this, the damage cases below could pass merely
// because the fixture itself was unreadable.
TEST(ParseResFile, ReadsEveryFieldOfTheFixture) {
  ResFixture f;
  const auto list = ParseResFile(f.b.bytes);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].type, Named(u"AB"));
  EXPECT_EQ((*list)[0].name, ResourceId::Number(7));
  EXPECT_EQ((*list)[0].language, 0x0409);
  EXPECT_EQ((*list)[0].data, (Bytes{0xA1, 0xA2, 0xA3}));
}

TEST(ParseResFile, DamagedFixturesGiveNothing) {
  struct Case {
    const char* what;
    std::function<void(ResFixture&)> damage;
  };
  // Several values are chosen to stop at an exact place. Resizing to 40 keeps only the two size
  // fields of the second header. Dropping 3 bytes removes the padding byte and two data bytes,
  // since dropping one would cost only padding. A header size of 12 ends right after the letters
  // "AB" and before their NUL, while 20 covers type, name and padding but none of the 16 bytes of
  // fixed fields.
  const Case cases[] = {
      {"empty file", [](ResFixture& f) { f.b.bytes.clear(); }},
      {"cut inside the marker", [](ResFixture& f) { f.b.bytes.resize(20); }},
      {"cut inside the second header", [](ResFixture& f) { f.b.bytes.resize(40); }},
      {"cut inside the data", [](ResFixture& f) { f.b.bytes.resize(f.b.Size() - 3); }},
      {"data size past the end", [](ResFixture& f) { f.b.Put32(f.dataSizeAt, 100); }},
      {"data size wraps", [](ResFixture& f) { f.b.Put32(f.dataSizeAt, 0xFFFFFFFF); }},
      {"header size past the end", [](ResFixture& f) { f.b.Put32(f.headerSizeAt, 0x10000); }},
      {"header size zero", [](ResFixture& f) { f.b.Put32(f.headerSizeAt, 0); }},
      {"header size shorter than its fields", [](ResFixture& f) { f.b.Put32(f.headerSizeAt, 20); }},
      {"type string without NUL inside the header",
       [](ResFixture& f) { f.b.Put32(f.headerSizeAt, 12); }},
      {"empty type string", [](ResFixture& f) { f.b.Put16(f.typeAt, 0); }},
      {"first entry is not the marker", [](ResFixture& f) { f.b.Put32(0, 4); }},
      {"marker with a nonzero type", [](ResFixture& f) { f.b.Put16(10, 5); }},
  };
  for (const Case& c : cases) {
    // Damage is done in place, so each case needs its own fixture or the faults would add up and
    // hide which one was refused.
    ResFixture f;
    c.damage(f);
    EXPECT_FALSE(ParseResFile(f.b.bytes)) << c.what;
  }
}

TEST(ParseResFile, ReadsTheResFileOfTheModule) {
  const auto list = ParseResFile(ReadWholeFile(LORVEXF_BINARY_DIR "/resources/lorvexf.res"));
  ASSERT_TRUE(list);
  EXPECT_NE(platform::FindResource(*list, ResourceId::Number(platform::kResourceTypeString),
                                   ResourceId::Number(1)),
            nullptr);
}

TEST(FindResource, MatchesTypeAndNameInOrder) {
  // The first and third entries share type and name and differ in language and data, so getting
  // data {1} shows that the earliest match wins.
  const std::vector<Resource> list = {
      {ResourceId::Number(5), ResourceId::Number(100), 0x0409, {1}},
      {ResourceId::Number(5), Named(u"X"), 0x0409, {2}},
      {ResourceId::Number(5), ResourceId::Number(100), 0x0407, {3}},
  };
  const Resource* r = platform::FindResource(list, ResourceId::Number(5), ResourceId::Number(100));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->data, Bytes{1});
  r = platform::FindResource(list, ResourceId::Number(5), Named(u"X"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->data, Bytes{2});
  // Name 100 exists, but only under type 5, so a match on the name alone is not enough.
  EXPECT_EQ(platform::FindResource(list, ResourceId::Number(6), ResourceId::Number(100)), nullptr);
}

// ---------------------------------------------------------------------------------------
// ELF

const std::vector<Resource> kSample = {
    {ResourceId::Number(16), ResourceId::Number(1), 0x0409, {1, 2, 3, 4, 5}},
    {ResourceId::Number(5), Named(u"DLG"), 0x0409, {9}},
};

TEST(ReadElfResources, ReadsTheRsrcSectionOfBothClasses) {
  // The same resources go through the 64-bit and the 32-bit layout. The first sample has 5 data
  // bytes, so the second entry is found only if the reader skips the padding up to the next
  // multiple of 4.
  for (bool is64 : {true, false}) {
    ElfFixture f(is64, MakeResFile(kSample));
    const auto list = ParseModuleResources(f.b.bytes);
    ASSERT_TRUE(list) << is64;
    EXPECT_EQ(*list, kSample) << is64;
  }
}

TEST(ReadElfResources, DamagedFixtures) {
  struct Case {
    const char* what;
    std::function<void(ElfFixture&)> damage;
    bool givesEmptyList;  // a sound file without resources rather than damage
  };
  // Section name and type sit at offsets 0 and 4 of an entry in both ELF classes, so those are
  // patched directly. Address-sized fields move and change width, hence PutAddr, SizeField and
  // OffsetField. Type 8 marks a section that occupies no file bytes. Shrinking the string table to
  // 16 leaves the section name without its NUL; the name then matches nothing, which counts as a
  // module without resources and not as damage.
  const Case cases[] = {
      {"cut in the header", [](ElfFixture& f) { f.b.bytes.resize(30); }, false},
      {"big-endian", [](ElfFixture& f) { f.b.bytes[f.dataAt] = 2; }, false},
      {"unknown class", [](ElfFixture& f) { f.b.bytes[4] = 3; }, false},
      {"section table past the end", [](ElfFixture& f) { f.PutAddr(f.shoffAt, 1u << 30); }, false},
      {"section table offset wraps",
       [](ElfFixture& f) { f.PutAddr(f.shoffAt, f.is64 ? ~0ull : 0xFFFFFFFFu); }, false},
      {"too many sections", [](ElfFixture& f) { f.b.Put16(f.shnumAt, 0xFEFF); }, false},
      {"entry size too small", [](ElfFixture& f) { f.b.Put16(f.shentsizeAt, 16); }, false},
      {"string table index out of range", [](ElfFixture& f) { f.b.Put16(f.shstrndxAt, 3); }, false},
      {"string table past the end",
       [](ElfFixture& f) { f.PutAddr(f.SizeField(f.strtabEntry), 1u << 20); }, false},
      {"name offset past the string table", [](ElfFixture& f) { f.b.Put32(f.rsrcEntry, 40); },
       false},
      {".rsrc past the end",
       [](ElfFixture& f) { f.PutAddr(f.OffsetField(f.rsrcEntry), f.b.Size() - 4); }, false},
      {".rsrc without file bytes", [](ElfFixture& f) { f.b.Put32(f.rsrcEntry + 4, 8); }, false},
      {".rsrc holding a damaged .res", [](ElfFixture& f) { f.b.Put32(f.rsrcAt, 5); }, false},
      {"name without NUL in the table",
       [](ElfFixture& f) { f.PutAddr(f.SizeField(f.strtabEntry), 16); }, true},
      {"no .rsrc section", [](ElfFixture& f) { f.b.bytes[f.strtabAt + 15] = 'x'; }, true},
      {"no section table", [](ElfFixture& f) { f.PutAddr(f.shoffAt, 0); }, true},
  };
  for (bool is64 : {true, false}) {
    for (const Case& c : cases) {
      ElfFixture f(is64, MakeResFile(kSample));
      c.damage(f);
      const auto list = ParseModuleResources(f.b.bytes);
      if (c.givesEmptyList) {
        // The assertion must come before the dereference below. It also ends the whole test on
        // failure, so the remaining cases do not run, whereas the EXPECT checks let the loop go
        // on.
        ASSERT_TRUE(list) << c.what << " is64=" << is64;
        EXPECT_TRUE(list->empty()) << c.what << " is64=" << is64;
      } else {
        EXPECT_FALSE(list) << c.what << " is64=" << is64;
      }
    }
  }
}

TEST(ReadModuleResources, ReadsTheBuiltModule) {
  const auto fromModule = platform::ReadModuleResources(LORVEXF_BINARY_DIR "/lorvexf.so");
  const auto fromRes = ParseResFile(ReadWholeFile(LORVEXF_BINARY_DIR "/resources/lorvexf.res"));
  ASSERT_TRUE(fromModule);
  ASSERT_TRUE(fromRes);
  // Two empty lists would compare equal, so this keeps the comparison below from passing with
  // nothing read.
  EXPECT_FALSE(fromModule->empty());
  EXPECT_EQ(*fromModule, *fromRes);
}

TEST(ReadModuleResources, FilesThatAreNoModules) {
  // An empty path, a missing file, a directory and a plain text file must each give no value, not
  // an empty list.
  const char* paths[] = {
      "",
      LORVEXF_BINARY_DIR "/no-such-file.so",
      LORVEXF_BINARY_DIR,
      LORVEXF_SOURCE_DIR "/resources/lorvexf.rc",
  };
  for (const char* path : paths) EXPECT_FALSE(platform::ReadModuleResources(path)) << path;
  EXPECT_FALSE(platform::ReadModuleResources(nullptr));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------
// PE and NE

const std::vector<Resource> kModuleSample = {
    {Named(u"MYTYPE"), ResourceId::Number(3), 0x0407, {7, 7}},
    {ResourceId::Number(16), ResourceId::Number(1), 0x0409, {1, 2, 3, 4, 5}},
    {ResourceId::Number(5), Named(u"DLG"), 0x0409, {9}},
    {ResourceId::Number(5), ResourceId::Number(200), 0x0409, {8}},
};

TEST(ReadPeResources, ReadsTheDirectoryTree) {
  PeFixture f(kModuleSample);
  const auto list = ParseModuleResources(f.b.bytes);
  ASSERT_TRUE(list);
  // Comparing whole vectors also checks the order of the entries, not only their content.
  EXPECT_EQ(*list, kModuleSample);
}

TEST(ReadPeResources, DamagedFixtures) {
  struct Case {
    const char* what;
    // std::function and not a plain function pointer, because some cases capture firstType.
    std::function<void(PeFixture&)> damage;
    bool givesEmptyList;
  };
  // A directory table starts with a 16-byte header, so the first 8-byte entry of the root follows
  // it: name or id at +0, target at +4.
  const auto firstType = [](PeFixture& f) { return f.rootAt + 16; };
  // In an entry's target the high bit means a subdirectory and the rest is an offset from the
  // start of the resource section. 0x80000000 alone therefore points back at the root, which would
  // loop or nest too deep if followed. Id 0x10003 would turn into a valid-looking 3 if it were cut
  // to 16 bits. The resource directory has index 2, so a directory count of 2 covers only indexes
  // 0 and 1 and means no resources.
  const Case cases[] = {
      {"new header past the end", [](PeFixture& f) { f.b.Put32(f.lfanewAt, 0x10000); }, false},
      {"section table past the end", [](PeFixture& f) { f.b.Put16(f.sectionCountAt, 0xFFFF); },
       false},
      {"unknown optional header", [](PeFixture& f) { f.b.Put16(f.magicAt, 0x107); }, false},
      {"resource directory in no section", [](PeFixture& f) { f.b.Put32(f.rsrcDirAt, 0x9000); },
       false},
      {"root entry count past the end", [](PeFixture& f) { f.b.Put16(f.rootAt + 14, 0xFFFF); },
       false},
      {"leaf at the type level",
       [&](PeFixture& f) { f.b.Put32(firstType(f) + 4, f.Rel(f.nameEntryAt[0])); }, false},
      {"table at the language level",
       [](PeFixture& f) { f.b.Put32(f.languageEntryAt[0] + 4, 0x80000000u); }, false},
      {"name table pointing back at the root",
       [](PeFixture& f) { f.b.Put32(f.nameEntryAt[0] + 4, 0x80000000u); }, false},
      {"name table pointing at itself",
       [](PeFixture& f) { f.b.Put32(f.nameEntryAt[0] + 4, 0x80000000u | f.Rel(f.tableAt[0])); },
       false},
      {"subdirectory past the end",
       [&](PeFixture& f) { f.b.Put32(firstType(f) + 4, 0x80000000u | 0x7FFFF0); }, false},
      {"data entry past the end",
       [](PeFixture& f) { f.b.Put32(f.languageEntryAt[0] + 4, 0x7FFFF0); }, false},
      {"data in no section", [](PeFixture& f) { f.b.Put32(f.dataEntryAt[0], 0x5000); }, false},
      {"data past the section", [](PeFixture& f) { f.b.Put32(f.dataEntryAt[0] + 4, 0x10000); },
       false},
      {"name string past the end",
       [&](PeFixture& f) { f.b.Put32(firstType(f), 0x80000000u | 0x7FFFF0); }, false},
      {"empty name string",
       [&](PeFixture& f) {
         // Masking off the high bit gives the string's offset within the section, and kSectionAt
         // turns that into a file offset. The string begins with a 16-bit length, so writing 0
         // there empties it.
         f.b.Put16(PeFixture::kSectionAt + (f.b.Get32(firstType(f)) & 0x7FFFFFFF), 0);
       },
       false},
      {"id wider than 16 bits", [](PeFixture& f) { f.b.Put32(f.nameEntryAt[1], 0x10003); }, false},
      {"named language", [](PeFixture& f) { f.b.Put32(f.languageEntryAt[0], 0x80000000u); }, false},
      {"no resource directory entry", [](PeFixture& f) { f.b.Put32(f.dirCountAt, 2); }, true},
      {"resource directory of size 0", [](PeFixture& f) { f.b.Put32(f.rsrcDirAt + 4, 0); }, true},
  };
  for (const Case& c : cases) {
    PeFixture f(kModuleSample);
    c.damage(f);
    const auto list = ParseModuleResources(f.b.bytes);
    if (c.givesEmptyList) {
      ASSERT_TRUE(list) << c.what;
      EXPECT_TRUE(list->empty()) << c.what;
    } else {
      EXPECT_FALSE(list) << c.what;
    }
  }
}

TEST(ReadPeResources, ReadsTheLinkedFixtures) {
  for (const char* name : {"/fixture-x86.dll", "/fixture-x64.dll"}) {
    // The temporary string lives until the end of this full expression, so the pointer from
    // c_str() is valid for the whole call.
    const auto list =
        platform::ReadModuleResources((std::string(LORVEXF_VERSION_FIXTURE_DIR) + name).c_str());
    ASSERT_TRUE(list) << name;
    ASSERT_EQ(list->size(), 2u) << name;
    EXPECT_NE(platform::FindResource(*list, ResourceId::Number(platform::kResourceTypeVersion),
                                     ResourceId::Number(1)),
              nullptr);
    const Resource* data =
        platform::FindResource(*list, ResourceId::Number(10), ResourceId::Number(2));
    ASSERT_NE(data, nullptr) << name;
    EXPECT_EQ(data->data, (Bytes{'d', 'a', 't', 'a'})) << name;
  }
}

// Takes the list by value, so the shared sample keeps its languages.
std::vector<Resource> WithoutLanguages(std::vector<Resource> list) {
  for (Resource& r : list) r.language = 0;
  return list;
}

TEST(ReadNeResources, ReadsTheResourceTable) {
  NeFixture f(kModuleSample);
  const auto list = ParseModuleResources(f.b.bytes);
  ASSERT_TRUE(list);
  // The table holds whole 16-byte units of data and no languages.
  std::vector<Resource> expected = WithoutLanguages(kModuleSample);
  // Every sample is shorter than one unit, so resize pads it with zeros: {7, 7} becomes two sevens
  // and fourteen zeros.
  for (Resource& r : expected) r.data.resize(16);
  EXPECT_EQ(*list, expected);
}

TEST(ReadNeResources, DamagedFixtures) {
  struct Case {
    const char* what;
    std::function<void(NeFixture&)> damage;
    bool givesEmptyList;
  };
  // Resource offsets and lengths are stored in units scaled by the alignment shift. With 16-byte
  // units, offset 0xFFFF means byte 1,048,560, far beyond the fixture. A table whose end equals
  // its start is the sound way to say there are no resources.
  const Case cases[] = {
      {"table ends before it starts", [](NeFixture& f) { f.b.Put16(f.tableEndAt, 10); }, false},
      {"alignment shift too large", [](NeFixture& f) { f.b.Put16(f.shiftAt, 25); }, false},
      {"resource count past the table", [](NeFixture& f) { f.b.Put16(f.typeAt[0] + 2, 0x7FFF); },
       false},
      {"type list without its end",
       [](NeFixture& f) {
         // A type header takes 8 bytes and one resource record 12, so the table now stops before
         // the zero type id that closes the list. The field counts from the NE header, hence the
         // subtraction.
         f.b.Put16(f.tableEndAt, static_cast<std::uint16_t>(f.typeAt.back() + 20 - f.kNeAt));
       },
       false},
      {"type name past the table", [](NeFixture& f) { f.b.Put16(f.typeAt[0], 0x7000); }, false},
      {"resource name past the table", [](NeFixture& f) { f.b.Put16(f.nameAt[0] + 6, 0x7000); },
       false},
      {"empty type name", [](NeFixture& f) { f.b.bytes[f.tableAt + f.b.Get16(f.typeAt[0])] = 0; },
       false},
      {"data past the end of the file", [](NeFixture& f) { f.b.Put16(f.nameAt[0], 0xFFFF); },
       false},
      {"every resource covering the whole file",
       [](NeFixture& f) {
         // Each record alone stays inside the file, so a bounds check per resource accepts it.
         // Only their sum gives them away, as the list would copy the file once for every record.
         for (std::size_t at : f.nameAt) {
           f.b.Put16(at, 0);
           f.b.Put16(at + 2, static_cast<std::uint16_t>(f.b.Size() >> NeFixture::kShift));
         }
       },
       false},
      {"no resource table",
       [](NeFixture& f) { f.b.Put16(f.tableEndAt, f.b.Get16(f.tableOffsetAt)); }, true},
  };
  for (const Case& c : cases) {
    NeFixture f(kModuleSample);
    c.damage(f);
    const auto list = ParseModuleResources(f.b.bytes);
    if (c.givesEmptyList) {
      ASSERT_TRUE(list) << c.what;
      EXPECT_TRUE(list->empty()) << c.what;
    } else {
      EXPECT_FALSE(list) << c.what;
    }
  }
}

TEST(ReadModuleResources, OtherKindsOfFile) {
  // Too short to hold a header: nothing at all, then just the leading signature bytes of two known
  // formats.
  const Bytes cases[] = {
      {},
      {'M', 'Z'},
      {0x7F, 'E', 'L'},
  };
  for (const Bytes& bytes : cases) EXPECT_FALSE(ParseModuleResources(bytes)) << bytes.size();
  // An MZ header whose new header is neither NE nor PE.
  NeFixture f(kModuleSample);
  // Only the first signature letter changes, "NE" to "LE", so the refusal can come only from the
  // unknown signature.
  f.b.bytes[NeFixture::kNeAt] = 'L';
  EXPECT_FALSE(ParseModuleResources(f.b.bytes));
}

}  // namespace
