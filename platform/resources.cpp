// Resource readers: .res files, and the resource tables of ELF, PE and NE module files.
#include "platform/resources.h"

#include <algorithm>
#include <set>

#include "platform/byte_reader.h"
#include "platform/cp1252.h"
#include "platform/files.h"

namespace platform {
namespace {

using Bytes = std::span<const std::uint8_t>;
using ResourceList = std::vector<Resource>;

// ---------------------------------------------------------------------------------------
// Random access to the bytes of a module file, so that a large module is not read whole.

// A module file of known size read through a byte source, with exact reads only.
class ModuleFile {
 public:
  ModuleFile(ByteSource& source, std::uint64_t size) : source_(source), size_(size) {}
  std::uint64_t Size() const { return size_; }
  // Exactly `length` bytes at `offset`; false when they are not all in the file.
  bool Read(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out) {
    return ReadExactly(source_, size_, offset, length, out);
  }

 private:
  ByteSource& source_;
  std::uint64_t size_;
};

// ---------------------------------------------------------------------------------------
// .res: a sequence of entries, each a header (DataSize, HeaderSize, type, name, DWORD pad,
// DataVersion, MemoryFlags, LanguageId, Version, Characteristics) and DataSize bytes, every
// entry starting on a DWORD boundary. The first entry is the empty one that marks a 32-bit
// file: no data, type 0, name 0.

// A type or name field: 0xFFFF and an ordinal, or a NUL-terminated UTF-16 string.
bool ReadResId(ByteReader& reader, ResourceId& out) {
  std::uint16_t first = 0;
  if (!reader.ReadU16(first)) return false;
  if (first == 0xFFFF) {
    std::uint16_t number = 0;
    if (!reader.ReadU16(number)) return false;
    out = ResourceId::Number(number);
    return true;
  }
  if (first == 0) return false;  // an empty name
  out = ResourceId{false, 0, {}};
  for (std::uint16_t c = first; c != 0;) {
    out.name.push_back(static_cast<char16_t>(c));
    if (!reader.ReadU16(c)) return false;  // no NUL inside the header
  }
  return true;
}

}  // namespace

std::optional<ResourceList> ParseResFile(Bytes bytes) {
  ResourceList out;
  bool sawMarker = false;
  std::uint64_t pos = 0;
  while (pos < bytes.size()) {
    const auto dataSize = LoadU32(bytes, pos);
    const auto headerSize = LoadU32(bytes, pos + 4);
    if (!dataSize || !headerSize) return std::nullopt;
    const auto header = Slice(bytes, pos, *headerSize);
    if (!header || !RangeFits(pos + *headerSize, *dataSize, bytes.size())) return std::nullopt;

    // The header span starts on a DWORD boundary, so its own alignment is the file's.
    ByteReader reader(*header, 8);
    Resource resource;
    std::uint32_t dataVersion = 0, version = 0, characteristics = 0;
    std::uint16_t memoryFlags = 0;
    if (!ReadResId(reader, resource.type) || !ReadResId(reader, resource.name) ||
        !reader.AlignTo4() || !reader.ReadU32(dataVersion) || !reader.ReadU16(memoryFlags) ||
        !reader.ReadU16(resource.language) || !reader.ReadU32(version) ||
        !reader.ReadU32(characteristics)) {
      return std::nullopt;
    }

    if (!sawMarker) {
      if (*dataSize != 0 || resource.type != ResourceId::Number(0) ||
          resource.name != ResourceId::Number(0)) {
        return std::nullopt;
      }
      sawMarker = true;
    } else {
      const auto data = bytes.subspan(static_cast<std::size_t>(pos + *headerSize), *dataSize);
      resource.data.assign(data.begin(), data.end());
      out.push_back(std::move(resource));
    }
    // Cannot wrap: pos + headerSize + dataSize <= bytes.size() was checked above.
    pos = *AlignUp4(pos + *headerSize + *dataSize);
  }
  if (!sawMarker) return std::nullopt;
  return out;
}

const Resource* FindResource(const ResourceList& resources, const ResourceId& type,
                             const ResourceId& name) {
  for (const Resource& r : resources) {
    if (r.type == type && r.name == name) return &r;
  }
  return nullptr;
}

namespace {

// ---------------------------------------------------------------------------------------
// ELF (32- or 64-bit, little-endian): the section named .rsrc holds a .res file.

constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint16_t kShnXindex = 0xFFFF;

struct ElfSection {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

std::optional<ElfSection> ElfSectionAt(Bytes table, std::uint64_t at, bool is64) {
  ElfSection s;
  const auto name = LoadU32(table, at), type = LoadU32(table, at + 4);
  if (!name || !type) return std::nullopt;
  s.name = *name;
  s.type = *type;
  if (is64) {
    const auto offset = LoadU64(table, at + 24), size = LoadU64(table, at + 32);
    const auto link = LoadU32(table, at + 40);
    if (!offset || !size || !link) return std::nullopt;
    s.offset = *offset;
    s.size = *size;
    s.link = *link;
  } else {
    const auto offset = LoadU32(table, at + 16), size = LoadU32(table, at + 20);
    const auto link = LoadU32(table, at + 24);
    if (!offset || !size || !link) return std::nullopt;
    s.offset = *offset;
    s.size = *size;
    s.link = *link;
  }
  return s;
}

std::optional<ResourceList> ReadElf(ModuleFile& source) {
  std::vector<std::uint8_t> header;
  if (!source.Read(0, std::min<std::uint64_t>(64, source.Size()), header)) return std::nullopt;
  const Bytes h(header);
  const auto elfClass = LoadU8(h, 4), data = LoadU8(h, 5);
  if (!elfClass || !data || *data != 1) return std::nullopt;  // little-endian only
  const bool is64 = *elfClass == 2;
  if (!is64 && *elfClass != 1) return std::nullopt;

  std::optional<std::uint64_t> shoff;
  if (is64) {
    shoff = LoadU64(h, 0x28);
  } else if (const auto shoff32 = LoadU32(h, 0x20)) {
    shoff = *shoff32;
  }
  const auto entSize = LoadU16(h, is64 ? 0x3A : 0x2E);
  const auto countField = LoadU16(h, is64 ? 0x3C : 0x30);
  const auto strndxField = LoadU16(h, is64 ? 0x3E : 0x32);
  if (!shoff || !entSize || !countField || !strndxField) return std::nullopt;
  if (*shoff == 0) return ResourceList{};  // no section table, so no .rsrc
  const std::uint64_t minEntSize = is64 ? 64 : 40;
  if (*entSize < minEntSize) return std::nullopt;

  // Section 0 carries the real count and string table index when they do not fit the header.
  std::vector<std::uint8_t> first;
  if (!source.Read(*shoff, *entSize, first)) return std::nullopt;
  const auto zero = ElfSectionAt(first, 0, is64);
  if (!zero) return std::nullopt;
  const std::uint64_t count = *countField != 0 ? *countField : zero->size;
  const std::uint64_t strndx = *strndxField != kShnXindex ? *strndxField : zero->link;
  if (count == 0 || count > source.Size() / *entSize) return std::nullopt;
  if (strndx == 0) return ResourceList{};  // no section names
  if (strndx >= count) return std::nullopt;

  std::vector<std::uint8_t> table;
  if (!source.Read(*shoff, count * *entSize, table)) return std::nullopt;
  const auto strtabSection = ElfSectionAt(table, strndx * *entSize, is64);
  if (!strtabSection || strtabSection->type == kShtNobits) return std::nullopt;
  std::vector<std::uint8_t> strtab;
  if (!source.Read(strtabSection->offset, strtabSection->size, strtab)) return std::nullopt;

  static constexpr std::string_view kName = ".rsrc";
  for (std::uint64_t i = 1; i < count; ++i) {
    const auto section = ElfSectionAt(table, i * *entSize, is64);
    if (!section) return std::nullopt;
    if (section->name >= strtab.size()) return std::nullopt;
    // The name must end with its NUL inside the table.
    const Bytes rest = Bytes(strtab).subspan(section->name);
    if (rest.size() <= kName.size() || rest[kName.size()] != 0 ||
        !std::equal(kName.begin(), kName.end(), rest.begin())) {
      continue;
    }
    if (section->type == kShtNobits) return std::nullopt;
    std::vector<std::uint8_t> rsrc;
    if (!source.Read(section->offset, section->size, rsrc)) return std::nullopt;
    return ParseResFile(rsrc);
  }
  return ResourceList{};
}

// ---------------------------------------------------------------------------------------
// Resource data read out of a PE or NE file may not add up to more than the file itself: a
// table whose entries all point at one large block would otherwise multiply it.
class DataBudget {
 public:
  explicit DataBudget(std::uint64_t limit) : left_(limit) {}
  bool Take(std::uint64_t length) {
    if (length > left_) return false;
    left_ -= length;
    return true;
  }

 private:
  std::uint64_t left_;
};

// ---------------------------------------------------------------------------------------
// PE (PE32 and PE32+): the resource directory of data directory 2, a tree of three levels
// (type, name, language) whose leaves are data entries giving the RVA and size of the data.

struct PeSection {
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

struct FileRange {
  std::uint64_t offset = 0;
  std::uint64_t available = 0;  // bytes from offset to the end of the section's file data
};

std::optional<FileRange> MapRva(const std::vector<PeSection>& sections, std::uint32_t rva) {
  for (const PeSection& s : sections) {
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) {
      const std::uint32_t delta = rva - s.virtualAddress;
      return FileRange{std::uint64_t{s.rawOffset} + delta, std::uint64_t{s.rawSize} - delta};
    }
  }
  return std::nullopt;
}

class PeDirectoryWalk {
 public:
  PeDirectoryWalk(ModuleFile& source, const std::vector<PeSection>& sections, Bytes directory)
      : source_(source), sections_(sections), dir_(directory), budget_(source.Size()) {}

  bool Walk(ResourceList& out) { return WalkTable(0, 0, Resource{}, out); }

 private:
  static constexpr std::uint32_t kHighBit = 0x80000000u;

  bool ReadId(std::uint32_t field, ResourceId& id) const {
    if ((field & kHighBit) == 0) {
      if (field > 0xFFFF) return false;
      id = ResourceId::Number(static_cast<std::uint16_t>(field));
      return true;
    }
    // A counted UTF-16 string inside the directory.
    const std::uint64_t at = field & ~kHighBit;
    const auto length = LoadU16(dir_, at);
    if (!length || *length == 0) return false;
    const auto chars = Slice(dir_, at + 2, std::uint64_t{*length} * 2);
    if (!chars) return false;
    id = ResourceId{false, 0, {}};
    for (std::size_t i = 0; i < chars->size(); i += 2) {
      id.name.push_back(static_cast<char16_t>(*LoadU16(*chars, i)));
    }
    return true;
  }

  // level 0: types, 1: names, 2: languages. Each table may be visited once, which rules
  // out cycles and tables shared between branches.
  bool WalkTable(std::uint32_t at, int level, const Resource& path, ResourceList& out) {
    if (!visited_.insert(at).second) return false;
    const auto named = LoadU16(dir_, std::uint64_t{at} + 12);
    const auto ids = LoadU16(dir_, std::uint64_t{at} + 14);
    if (!named || !ids) return false;
    const std::uint64_t count = std::uint64_t{*named} + *ids;
    const std::uint64_t first = std::uint64_t{at} + 16;
    if (!RangeFits(first, count * 8, dir_.size())) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint32_t idField = *LoadU32(dir_, first + i * 8);
      const std::uint32_t target = *LoadU32(dir_, first + i * 8 + 4);
      Resource next = path;
      ResourceId id;
      if (!ReadId(idField, id)) return false;
      if (level < 2) {
        if ((target & kHighBit) == 0) return false;  // a leaf where a table belongs
        (level == 0 ? next.type : next.name) = std::move(id);
        if (!WalkTable(target & ~kHighBit, level + 1, next, out)) return false;
      } else {
        if ((target & kHighBit) != 0 || !id.isNumber) return false;
        next.language = id.number;
        if (!ReadData(target, next)) return false;
        out.push_back(std::move(next));
      }
    }
    return true;
  }

  bool ReadData(std::uint32_t entryAt, Resource& resource) {
    const auto rva = LoadU32(dir_, entryAt), size = LoadU32(dir_, std::uint64_t{entryAt} + 4);
    if (!rva || !size || !LoadU32(dir_, std::uint64_t{entryAt} + 12)) return false;
    if (*size == 0) return true;
    const auto range = MapRva(sections_, *rva);
    if (!range || *size > range->available || !budget_.Take(*size)) return false;
    return source_.Read(range->offset, *size, resource.data);
  }

  ModuleFile& source_;
  const std::vector<PeSection>& sections_;
  Bytes dir_;
  DataBudget budget_;
  std::set<std::uint32_t> visited_;
};

std::optional<ResourceList> ReadPe(ModuleFile& source, std::uint64_t peAt) {
  std::vector<std::uint8_t> coff;
  if (!source.Read(peAt + 4, 20, coff)) return std::nullopt;
  const std::uint16_t sectionCount = *LoadU16(coff, 2);
  const std::uint16_t optionalSize = *LoadU16(coff, 16);
  std::vector<std::uint8_t> optional;
  if (!source.Read(peAt + 24, optionalSize, optional)) return std::nullopt;

  const auto magic = LoadU16(optional, 0);
  if (!magic) return std::nullopt;
  std::uint64_t countAt = 0;
  if (*magic == 0x10B) {
    countAt = 92;  // PE32
  } else if (*magic == 0x20B) {
    countAt = 108;  // PE32+
  } else {
    return std::nullopt;
  }
  const auto dirCount = LoadU32(optional, countAt);
  if (!dirCount) return std::nullopt;
  if (*dirCount <= 2) return ResourceList{};
  const auto rva = LoadU32(optional, countAt + 4 + 2 * 8);
  const auto size = LoadU32(optional, countAt + 4 + 2 * 8 + 4);
  if (!rva || !size) return std::nullopt;
  if (*rva == 0 || *size == 0) return ResourceList{};

  std::vector<std::uint8_t> table;
  if (!source.Read(peAt + 24 + optionalSize, std::uint64_t{sectionCount} * 40, table)) {
    return std::nullopt;
  }
  std::vector<PeSection> sections(sectionCount);
  for (std::size_t i = 0; i < sectionCount; ++i) {
    sections[i].virtualAddress = *LoadU32(table, i * 40 + 12);
    sections[i].rawSize = *LoadU32(table, i * 40 + 16);
    sections[i].rawOffset = *LoadU32(table, i * 40 + 20);
  }
  const auto range = MapRva(sections, *rva);
  if (!range) return std::nullopt;
  std::vector<std::uint8_t> directory;
  if (!source.Read(range->offset, std::min<std::uint64_t>(*size, range->available), directory)) {
    return std::nullopt;
  }
  ResourceList out;
  PeDirectoryWalk walk(source, sections, directory);
  if (!walk.Walk(out)) return std::nullopt;
  return out;
}

// ---------------------------------------------------------------------------------------
// NE: the resource table (offset at 0x24 of the NE header, ending where the resident-name
// table at 0x26 begins): an alignment shift, then type entries (type id with 0x8000 for a
// number, else the offset of a counted name; resource count; 4 reserved bytes), each followed
// by its name entries (offset and length in alignment units, flags, id like the type id,
// 2 words for the loader), a type id of 0 ending the list.

constexpr unsigned kMaxNeAlignShift = 24;

bool ReadNeId(Bytes table, std::uint16_t field, ResourceId& id) {
  if ((field & 0x8000) != 0) {
    id = ResourceId::Number(field & 0x7FFF);
    return true;
  }
  const auto length = LoadU8(table, field);
  if (!length || *length == 0) return false;
  const auto chars = Slice(table, std::uint64_t{field} + 1, *length);
  if (!chars) return false;
  id = ResourceId{false, 0, {}};
  for (std::uint8_t c : *chars) id.name.push_back(Cp1252ToUnicode(c));
  return true;
}

std::optional<ResourceList> ReadNe(ModuleFile& source, std::uint64_t neAt) {
  std::vector<std::uint8_t> header;
  if (!source.Read(neAt, 64, header)) return std::nullopt;
  const std::uint16_t tableAt = *LoadU16(header, 0x24);
  const std::uint16_t tableEnd = *LoadU16(header, 0x26);
  if (tableEnd < tableAt) return std::nullopt;
  if (tableEnd == tableAt) return ResourceList{};
  std::vector<std::uint8_t> bytes;
  if (!source.Read(neAt + tableAt, tableEnd - tableAt, bytes)) return std::nullopt;
  const Bytes table(bytes);

  const auto shift = LoadU16(table, 0);
  if (!shift || *shift > kMaxNeAlignShift) return std::nullopt;
  ResourceList out;
  DataBudget budget(source.Size());
  std::uint64_t pos = 2;
  for (;;) {
    const auto typeField = LoadU16(table, pos);
    if (!typeField) return std::nullopt;  // the list must end with a type id of 0
    if (*typeField == 0) break;
    const auto count = LoadU16(table, pos + 2);
    if (!count || !RangeFits(pos + 8, std::uint64_t{*count} * 12, table.size())) {
      return std::nullopt;
    }
    ResourceId type;
    if (!ReadNeId(table, *typeField, type)) return std::nullopt;
    pos += 8;
    for (std::uint16_t i = 0; i < *count; ++i, pos += 12) {
      Resource resource;
      resource.type = type;
      if (!ReadNeId(table, *LoadU16(table, pos + 6), resource.name)) return std::nullopt;
      const std::uint64_t offset = std::uint64_t{*LoadU16(table, pos)} << *shift;
      const std::uint64_t length = std::uint64_t{*LoadU16(table, pos + 2)} << *shift;
      if (!budget.Take(length) || !source.Read(offset, length, resource.data)) {
        return std::nullopt;
      }
      out.push_back(std::move(resource));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------

std::optional<ResourceList> ReadModule(ModuleFile& source) {
  std::vector<std::uint8_t> magic;
  if (!source.Read(0, 4, magic)) return std::nullopt;
  if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
    return ReadElf(source);
  }
  if (magic[0] != 'M' || magic[1] != 'Z') return std::nullopt;
  std::vector<std::uint8_t> dos;
  if (!source.Read(0, 64, dos)) return std::nullopt;
  const std::uint32_t newAt = *LoadU32(dos, 0x3C);
  std::vector<std::uint8_t> signature;
  if (!source.Read(newAt, 2, signature)) return std::nullopt;
  if (signature[0] == 'N' && signature[1] == 'E') return ReadNe(source, newAt);
  if (signature[0] == 'P' && signature[1] == 'E') {
    if (!source.Read(newAt, 4, signature) || signature[2] != 0 || signature[3] != 0) {
      return std::nullopt;
    }
    return ReadPe(source, newAt);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ResourceList> ReadModuleResources(const char* path) {
  if (path == nullptr) return std::nullopt;
  File file = File::Open(path, OpenMode::kRead);
  const std::int64_t size = file.IsOpen() ? file.SeekToEnd() : -1;
  if (size < 0) return std::nullopt;
  FileSource source(file);
  ModuleFile module(source, static_cast<std::uint64_t>(size));
  return ReadModule(module);
}

std::optional<ResourceList> ParseModuleResources(Bytes file) {
  SpanSource source(file);
  ModuleFile module(source, file.size());
  return ReadModule(module);
}

}  // namespace platform
