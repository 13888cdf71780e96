// Test module files built in code: version blocks of both layouts, and ELF, PE32 and NE
// modules that carry a list of resources. Each builder keeps the offsets of the fields that
// the damage tables change.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/resources.h"
#include "support/byte_builder.h"
#include "support/res_builder.h"
#include "support/temp_dir.h"

// ---------------------------------------------------------------------------------------
// Version blocks

struct VersionNode {
  std::string key;
  bool text = false;
  std::u16string textValue;            // text: without its NUL, which the writer adds
  std::vector<std::uint8_t> binValue;  // binary
  std::vector<VersionNode> children;

  static VersionNode Text(std::string key, std::u16string value) {
    return {std::move(key), true, std::move(value), {}, {}};
  }
  static VersionNode Binary(std::string key, std::vector<std::uint8_t> value) {
    return {std::move(key), false, {}, std::move(value), {}};
  }
  static VersionNode Block(std::string key, std::vector<VersionNode> children) {
    return {std::move(key), true, {}, {}, std::move(children)};
  }
};

// The 32-bit layout: wLength, wValueLength (characters of a text, bytes of a binary), wType,
// UTF-16 key, padding, value, padding, children. A block (no value) has wValueLength 0.
inline void WriteVersion32(ByteBuilder& b, const VersionNode& node) {
  b.Align(4);
  const std::size_t start = b.Size();
  b.U16(0);  // wLength, set below
  const bool hasText = node.text && node.children.empty();
  b.U16(static_cast<std::uint16_t>(hasText ? node.textValue.size() + 1 : node.binValue.size()));
  b.U16(node.text ? 1 : 0);  // wType
  b.Text16(platform::Cp1252ToUtf16(node.key));
  b.Align(4);
  if (hasText) {
    b.Text16(node.textValue);
  } else {
    b.Append(node.binValue);
  }
  for (const VersionNode& child : node.children) WriteVersion32(b, child);
  b.Put16(start, static_cast<std::uint16_t>(b.Size() - start));
}

// The 16-bit layout: wLength, wValueLength (bytes, a text with its NUL), ANSI key, padding,
// value, padding, children.
inline void WriteVersion16(ByteBuilder& b, const VersionNode& node) {
  b.Align(4);
  const std::size_t start = b.Size();
  b.U16(0);
  const bool hasText = node.text && node.children.empty();
  const std::string text = platform::Utf16ToCp1252(node.textValue);
  b.U16(static_cast<std::uint16_t>(hasText ? text.size() + 1 : node.binValue.size()));
  b.Text(node.key);
  b.Align(4);
  if (hasText) {
    b.Text(text);
  } else {
    b.Append(node.binValue);
  }
  for (const VersionNode& child : node.children) WriteVersion16(b, child);
  b.Put16(start, static_cast<std::uint16_t>(b.Size() - start));
}

inline std::vector<std::uint8_t> FixedFileInfo(std::uint32_t fileMs, std::uint32_t fileLs) {
  ByteBuilder b;
  b.U32(0xFEEF04BD);  // dwSignature
  b.U32(0x00010000);  // dwStrucVersion
  b.U32(fileMs);      // dwFileVersionMS
  b.U32(fileLs);      // dwFileVersionLS
  b.U32(0x00010000);  // dwProductVersionMS
  b.U32(0x00020000);  // dwProductVersionLS
  b.U32(0x3F);        // dwFileFlagsMask
  b.U32(0);           // dwFileFlags
  b.U32(1);           // dwFileOS: 16-bit Windows
  b.U32(1);           // dwFileType: application
  b.U32(0);           // dwFileSubtype
  b.U32(0);           // dwFileDateMS
  b.U32(0);           // dwFileDateLS
  return b.bytes;
}

struct VersionContent {
  std::uint32_t fileMs = 0x00010000;
  std::uint32_t fileLs = 0x00030000;
  std::vector<std::uint8_t> fixed;  // replaces FixedFileInfo(fileMs, fileLs) when not empty
  std::string tableKey = "040904e4";
  std::vector<std::pair<std::string, std::u16string>> strings = {
      {"CompanyName", u"Vintrelsoft"},
      {"FileDescription", u"File search user utility"},
      {"FileVersion", u"0.50"},
      {"InternalName", u"Lorvex for File"},
  };
  // Language and code page pairs; none gives a translation value of length 0.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations = {{0x0409, 0x04E4}};
  bool withVarFileInfo = true;
};

inline VersionNode MakeVersionTree(const VersionContent& content) {
  std::vector<VersionNode> strings;
  for (const auto& [name, value] : content.strings)
    strings.push_back(VersionNode::Text(name, value));
  ByteBuilder translation;
  for (const auto& [language, codePage] : content.translations) {
    translation.U16(language);
    translation.U16(codePage);
  }
  VersionNode root = VersionNode::Binary(
      "VS_VERSION_INFO",
      content.fixed.empty() ? FixedFileInfo(content.fileMs, content.fileLs) : content.fixed);
  root.children.push_back(VersionNode::Block(
      "StringFileInfo", {VersionNode::Block(content.tableKey, std::move(strings))}));
  if (content.withVarFileInfo) {
    VersionNode var = VersionNode::Block("VarFileInfo", {});
    var.children.push_back(VersionNode::Binary("Translation", translation.bytes));
    root.children.push_back(std::move(var));
  }
  return root;
}

inline std::vector<std::uint8_t> MakeVersionBlock32(const VersionContent& content = {}) {
  ByteBuilder b;
  WriteVersion32(b, MakeVersionTree(content));
  return b.bytes;
}

inline std::vector<std::uint8_t> MakeVersionBlock16(const VersionContent& content = {}) {
  ByteBuilder b;
  WriteVersion16(b, MakeVersionTree(content));
  return b.bytes;
}

inline platform::Resource VersionResource(std::vector<std::uint8_t> block) {
  return {platform::ResourceId::Number(platform::kResourceTypeVersion),
          platform::ResourceId::Number(1), 0x0409, std::move(block)};
}

// ---------------------------------------------------------------------------------------
// ELF: a shared object with three sections: the null section, .shstrtab and .rsrc.

struct ElfFixture {
  ByteBuilder b;
  bool is64;
  std::size_t dataAt, shoffAt, shentsizeAt, shnumAt, shstrndxAt, strtabAt, rsrcAt, strtabEntry,
      rsrcEntry;

  ElfFixture(bool wide, const std::vector<std::uint8_t>& rsrc) : is64(wide) {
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

// ---------------------------------------------------------------------------------------
// PE32: one section .rsrc at RVA 0x1000, file offset 0x200, holding the resource directory
// (type, name and language tables, data entries, name strings) and then the data.

struct PeFixture {
  static constexpr std::uint32_t kSectionRva = 0x1000;
  static constexpr std::size_t kSectionAt = 0x200;
  ByteBuilder b;
  std::size_t lfanewAt, sectionCountAt, magicAt, dirCountAt, rsrcDirAt, sectionAt;
  std::size_t rootAt = kSectionAt;           // the type table
  std::vector<std::size_t> tableAt;          // file offsets of every table after the root
  std::vector<std::size_t> entryAt;          // file offsets of every table entry
  std::vector<std::size_t> nameEntryAt;      // the entries of the name tables
  std::vector<std::size_t> languageEntryAt;  // the entries of the language tables
  std::vector<std::size_t> dataEntryAt;      // file offsets of the data entries

  explicit PeFixture(const std::vector<platform::Resource>& resources) {
    b.Text("MZ", false);
    b.PadTo(0x3C);
    lfanewAt = b.U32(0x40);  // e_lfanew
    b.Text(std::string_view("PE\0\0", 4), false);
    b.U16(0x14C);               // Machine: i386
    sectionCountAt = b.U16(1);  // NumberOfSections
    b.U32(0);                   // TimeDateStamp
    b.U32(0);                   // PointerToSymbolTable
    b.U32(0);                   // NumberOfSymbols
    b.U16(224);                 // SizeOfOptionalHeader
    b.U16(0x2102);              // Characteristics: executable, 32-bit, DLL
    const std::size_t optional = b.Size();
    magicAt = b.U16(0x10B);  // Magic: PE32
    b.PadTo(optional + 92);
    dirCountAt = b.U32(16);  // NumberOfRvaAndSizes
    b.PadTo(optional + 96 + 2 * 8);
    rsrcDirAt = b.U32(kSectionRva);  // resource directory RVA
    b.U32(0);                        // and size, set below
    b.PadTo(optional + 224);
    sectionAt = b.Text(".rsrc", false);  // Name, 8 bytes
    b.PadTo(sectionAt + 8);
    b.U32(0);            // VirtualSize, set below
    b.U32(kSectionRva);  // VirtualAddress
    b.U32(0);            // SizeOfRawData, set below
    b.U32(kSectionAt);   // PointerToRawData
    b.PadTo(sectionAt + 40);
    b.PadTo(kSectionAt);
    WriteDirectory(resources);
    const std::uint32_t size = static_cast<std::uint32_t>(b.Size() - kSectionAt);
    b.Put32(rsrcDirAt + 4, size);
    b.Put32(sectionAt + 8, size);
    b.Put32(sectionAt + 16, size);
  }

  std::uint32_t Rel(std::size_t fileOffset) const {
    return static_cast<std::uint32_t>(fileOffset - kSectionAt);
  }

 private:
  using Id = platform::ResourceId;

  struct Pending {
    std::size_t entry;  // the entry whose id field needs a string offset
    std::u16string name;
  };

  std::size_t Table(std::size_t named, std::size_t ids) {
    const std::size_t at = b.U32(0);  // Characteristics
    b.U32(0);                         // TimeDateStamp
    b.U16(0);                         // MajorVersion
    b.U16(0);                         // MinorVersion
    b.U16(static_cast<std::uint16_t>(named));
    b.U16(static_cast<std::uint16_t>(ids));
    for (std::size_t i = 0; i < named + ids; ++i) {
      entryAt.push_back(b.U32(0));  // Name or id
      b.U32(0);                     // OffsetToData
    }
    return at;
  }

  void SetId(std::size_t entry, const Id& id, std::vector<Pending>& names) {
    if (id.isNumber) {
      b.Put32(entry, id.number);
    } else {
      names.push_back({entry, id.name});
    }
  }

  void WriteDirectory(const std::vector<platform::Resource>& resources) {
    // Group by type, then name; each (type, name) holds its languages in order.
    std::vector<Id> types;
    std::map<std::size_t, std::vector<Id>> namesOf;
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> languagesOf;
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const auto& r = resources[i];
      std::size_t t = 0;
      while (t < types.size() && !(types[t] == r.type)) ++t;
      if (t == types.size()) types.push_back(r.type);
      auto& names = namesOf[t];
      std::size_t n = 0;
      while (n < names.size() && !(names[n] == r.name)) ++n;
      if (n == names.size()) names.push_back(r.name);
      languagesOf[{t, n}].push_back(i);
    }
    std::vector<Pending> strings;
    std::vector<std::pair<std::size_t, std::size_t>> leaves;  // (data entry, resource)
    const auto countNamed = [](const std::vector<Id>& ids) {
      std::size_t n = 0;
      for (const Id& id : ids) n += id.isNumber ? 0 : 1;
      return n;
    };
    // Named entries come first in a table, as the format wants.
    const auto ordered = [](std::vector<Id> ids) {
      std::stable_partition(ids.begin(), ids.end(), [](const Id& id) { return !id.isNumber; });
      return ids;
    };
    const std::vector<Id> typeOrder = ordered(types);
    Table(countNamed(types), types.size() - countNamed(types));
    const std::size_t rootEntries = entryAt.size() - types.size();
    for (std::size_t ti = 0; ti < typeOrder.size(); ++ti) {
      const std::size_t t = std::find(types.begin(), types.end(), typeOrder[ti]) - types.begin();
      const std::size_t typeEntry = entryAt[rootEntries + ti];
      SetId(typeEntry, typeOrder[ti], strings);
      const std::vector<Id> nameOrder = ordered(namesOf[t]);
      const std::size_t nameTable =
          Table(countNamed(nameOrder), nameOrder.size() - countNamed(nameOrder));
      tableAt.push_back(nameTable);
      b.Put32(typeEntry + 4, 0x80000000u | Rel(nameTable));
      const std::size_t nameEntries = entryAt.size() - nameOrder.size();
      for (std::size_t ni = 0; ni < nameOrder.size(); ++ni) {
        const auto& names = namesOf[t];
        const std::size_t n = std::find(names.begin(), names.end(), nameOrder[ni]) - names.begin();
        const std::size_t nameEntry = entryAt[nameEntries + ni];
        nameEntryAt.push_back(nameEntry);
        SetId(nameEntry, nameOrder[ni], strings);
        const auto& languages = languagesOf[{t, n}];
        const std::size_t languageTable = Table(0, languages.size());
        tableAt.push_back(languageTable);
        b.Put32(nameEntry + 4, 0x80000000u | Rel(languageTable));
        const std::size_t languageEntries = entryAt.size() - languages.size();
        for (std::size_t li = 0; li < languages.size(); ++li) {
          const std::size_t entry = entryAt[languageEntries + li];
          languageEntryAt.push_back(entry);
          b.Put32(entry, resources[languages[li]].language);
          leaves.push_back({entry, languages[li]});
        }
      }
    }
    for (auto& [entry, index] : leaves) {
      const std::size_t dataEntry = b.U32(0);  // OffsetToData (an RVA), set below
      b.U32(static_cast<std::uint32_t>(resources[index].data.size()));  // Size
      b.U32(0);                                                         // CodePage
      b.U32(0);                                                         // Reserved
      b.Put32(entry + 4, Rel(dataEntry));
      dataEntryAt.push_back(dataEntry);
    }
    for (const Pending& p : strings) {
      const std::size_t at = b.U16(static_cast<std::uint16_t>(p.name.size()));
      b.Text16(p.name, false);
      b.Put32(p.entry, 0x80000000u | Rel(at));
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      b.Align(4);
      const std::size_t at = b.Append(resources[leaves[i].second].data);
      b.Put32(dataEntryAt[i], kSectionRva + Rel(at));
    }
    b.Align(4);
  }
};

// ---------------------------------------------------------------------------------------
// NE: the resource table right after the 64-byte NE header, an empty resident-name table
// after it, then the data in 16-byte units (alignment shift 4). Names of types and
// resources are counted strings after the type list.

struct NeFixture {
  static constexpr std::size_t kNeAt = 0x40;
  static constexpr std::uint16_t kShift = 4;
  ByteBuilder b;
  std::size_t tableOffsetAt, tableEndAt, tableAt, shiftAt;
  std::vector<std::size_t> typeAt;  // every type entry
  std::vector<std::size_t> nameAt;  // every name entry

  explicit NeFixture(const std::vector<platform::Resource>& resources) {
    b.Text("MZ", false);
    b.PadTo(0x3C);
    b.U32(kNeAt);  // e_lfanew
    b.Text("NE", false);
    b.PadTo(kNeAt + 0x24);
    tableOffsetAt = b.U16(64);  // offset of the resource table from the NE header
    tableEndAt = b.U16(0);      // offset of the resident-name table, set below
    b.PadTo(kNeAt + 64);
    tableAt = b.Size();
    shiftAt = b.U16(kShift);  // rscAlignShift
    // One type entry per resource keeps the builder simple; real files group them.
    std::vector<std::pair<std::size_t, std::u16string>> strings;  // (field, name)
    for (const auto& r : resources) {
      typeAt.push_back(b.U16(0));  // rtTypeID, set below
      b.U16(1);                    // rtResourceCount
      b.U32(0);                    // rtReserved
      if (r.type.isNumber) {
        b.Put16(typeAt.back(), 0x8000 | r.type.number);
      } else {
        strings.push_back({typeAt.back(), r.type.name});
      }
      nameAt.push_back(b.U16(0));                                         // rnOffset, set below
      b.U16(static_cast<std::uint16_t>((r.data.size() + 15) >> kShift));  // rnLength
      b.U16(0x0C30);                                                      // rnFlags
      const std::size_t id = b.U16(0);                                    // rnID
      b.U16(0);                                                           // rnHandle
      b.U16(0);                                                           // rnUsage
      if (r.name.isNumber) {
        b.Put16(id, 0x8000 | r.name.number);
      } else {
        strings.push_back({id, r.name.name});
      }
    }
    b.U16(0);  // end of the type list
    for (const auto& [field, name] : strings) {
      const std::string text = platform::Utf16ToCp1252(name);
      b.Put16(field,
              static_cast<std::uint16_t>(b.U8(static_cast<std::uint8_t>(text.size())) - tableAt));
      b.Text(text, false);
    }
    b.U8(0);  // end of the names
    b.Put16(tableEndAt, static_cast<std::uint16_t>(b.Size() - kNeAt));
    b.U8(0);  // the resident-name table: empty
    for (std::size_t i = 0; i < resources.size(); ++i) {
      b.Align(1u << kShift);
      b.Put16(nameAt[i], static_cast<std::uint16_t>(b.Size() >> kShift));
      b.Append(resources[i].data);
    }
    b.Align(1u << kShift);
  }
};

// ---------------------------------------------------------------------------------------

// A module file in a temporary folder of its own, removed at the end of the test.
class TempFile {
 public:
  TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
      : path_(dir_.File(name)) {
    dir_.Write(name, bytes);
  }

  const char* Path() const { return path_.c_str(); }

 private:
  testutil::TempDir dir_{"lorvexf-module"};
  std::string path_;
};
