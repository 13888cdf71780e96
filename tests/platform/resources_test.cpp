#include "platform/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/platform/byte_builder.h"
#include "tests/platform/res_builder.h"

namespace {

using platform::ParseModuleResources;
using platform::ParseResFile;
using platform::Resource;
using platform::ResourceId;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

ResourceId Named(std::u16string name) { return ResourceId{false, 0, std::move(name)}; }

// ---------------------------------------------------------------------------------------
// .res

// The marker entry and one resource with a named type and a numbered name, field by field.
struct ResFixture {
  ByteBuilder b;
  std::size_t dataSizeAt, headerSizeAt, typeAt, nameAt;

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
    b.Put32(headerSizeAt, static_cast<std::uint32_t>(b.Size() - 32));
    b.U8(0xA1);  // data
    b.U8(0xA2);
    b.U8(0xA3);
    b.Align(4);  // DWORD pad after the data
  }
};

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
  EXPECT_EQ(platform::FindResource(list, ResourceId::Number(6), ResourceId::Number(100)), nullptr);
}

// ---------------------------------------------------------------------------------------
// ELF

const std::vector<Resource> kSample = {
    {ResourceId::Number(16), ResourceId::Number(1), 0x0409, {1, 2, 3, 4, 5}},
    {ResourceId::Number(5), Named(u"DLG"), 0x0409, {9}},
};

// A shared object with three sections: the null section, .shstrtab and .rsrc.
struct ElfFixture {
  ByteBuilder b;
  bool is64;
  std::size_t dataAt, shoffAt, shentsizeAt, shnumAt, shstrndxAt, strtabAt, rsrcAt, strtabEntry,
      rsrcEntry;

  explicit ElfFixture(bool wide, const Bytes& rsrc = MakeResFile(kSample)) : is64(wide) {
    b.U8(0x7F);  // e_ident: magic
    b.Text("ELF", false);
    b.U8(is64 ? 2 : 1);  // EI_CLASS
    dataAt = b.U8(1);    // EI_DATA: little-endian
    b.U8(1);             // EI_VERSION
    b.PadTo(16);
    b.U16(3);                             // e_type: shared object
    b.U16(62);                            // e_machine
    b.U32(1);                             // e_version
    Addr(0);                              // e_entry
    Addr(0);                              // e_phoff
    shoffAt = Addr(0);                    // e_shoff, set below
    b.U32(0);                             // e_flags
    b.U16(is64 ? 64 : 52);                // e_ehsize
    b.U16(0);                             // e_phentsize
    b.U16(0);                             // e_phnum
    shentsizeAt = b.U16(is64 ? 64 : 40);  // e_shentsize
    shnumAt = b.U16(3);                   // e_shnum
    shstrndxAt = b.U16(1);                // e_shstrndx
    strtabAt = b.Text(std::string_view("\0.shstrtab\0.rsrc", 17));
    rsrcAt = b.Append(rsrc);
    b.Align(8);
    PutAddr(shoffAt, b.Size());
    Section(0, 0, 0, 0);
    strtabEntry = Section(1, 3, strtabAt, 17);        // SHT_STRTAB
    rsrcEntry = Section(11, 1, rsrcAt, rsrc.size());  // SHT_PROGBITS
  }

  std::size_t Addr(std::uint64_t v) {
    return is64 ? b.U64(v) : b.U32(static_cast<std::uint32_t>(v));
  }
  void PutAddr(std::size_t at, std::uint64_t v) {
    is64 ? b.Put64(at, v) : b.Put32(at, static_cast<std::uint32_t>(v));
  }
  std::size_t Section(std::uint32_t name, std::uint32_t type, std::uint64_t offset,
                      std::uint64_t size) {
    const std::size_t at = b.U32(name);  // sh_name
    b.U32(type);                         // sh_type
    Addr(0);                             // sh_flags
    Addr(0);                             // sh_addr
    Addr(offset);                        // sh_offset
    Addr(size);                          // sh_size
    b.U32(0);                            // sh_link
    b.U32(0);                            // sh_info
    Addr(1);                             // sh_addralign
    Addr(0);                             // sh_entsize
    return at;
  }
  std::size_t OffsetField(std::size_t entry) const { return entry + (is64 ? 24 : 16); }
  std::size_t SizeField(std::size_t entry) const { return entry + (is64 ? 32 : 20); }
};

TEST(ReadElfResources, ReadsTheRsrcSectionOfBothClasses) {
  for (bool is64 : {true, false}) {
    ElfFixture f(is64);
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
      ElfFixture f(is64);
      c.damage(f);
      const auto list = ParseModuleResources(f.b.bytes);
      if (c.givesEmptyList) {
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
  EXPECT_FALSE(fromModule->empty());
  EXPECT_EQ(*fromModule, *fromRes);
}

TEST(ReadModuleResources, FilesThatAreNoModules) {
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
