// The module file queries of Plugin: the size of the file that GetFileName names, and the
// check of its version resource against what the host expects.
#include <cstring>
#include <string>
#include <vector>

#include "platform/ansi.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/version_info.h"
#include "plugin/plugin.h"

namespace {

// The host hands VerifyModule its four text buffers without sizes. Each text is copied cut
// to at most kModuleTextSize - 1 characters and always ends with a NUL, so a host that
// gives 256 bytes per buffer is never overrun.
constexpr std::size_t kModuleTextSize = 256;

// The result of VerifyModule.
enum : std::uint16_t {
  kVerifyMatch = 0,
  kVerifyNoVersionInfo = 1,
  kVerifyNewerRevision = 2,
  kVerifyNewerVersion = 3,
  kVerifyOlderVersion = 4,
  kVerifyUnknownMode = 5,
  kVerifyOtherCompany = 7,
};

struct FileVersion {
  std::uint32_t mostSignificant;
  std::uint32_t leastSignificant;
};

// Bytes 8-15 of a record laid out like the fixed file information.
FileVersion VersionAt(const std::uint8_t* fixedInfo) {
  FileVersion v;
  std::memcpy(&v.mostSignificant, fixedInfo + 8, 4);
  std::memcpy(&v.leastSignificant, fixedInfo + 12, 4);
  return v;
}

// The module's file version, when its fixed file information is sound.
std::optional<FileVersion> ModuleVersion(std::span<const std::uint8_t> info) {
  const auto fixed = platform::VerQueryValue(info, "\\");
  if (!fixed || fixed->isText || fixed->bytes.size() < platform::kFixedFileInfoSize) {
    return std::nullopt;
  }
  if (platform::LoadU32(fixed->bytes, 0) != platform::kFixedFileInfoSignature) return std::nullopt;
  // The block is little-endian like this host, so the record reads the same as the host's.
  return VersionAt(fixed->bytes.data());
}

std::uint16_t CompareVersions(FileVersion module, FileVersion expected) {
  if (expected.mostSignificant < module.mostSignificant) return kVerifyNewerVersion;
  if (expected.mostSignificant > module.mostSignificant) return kVerifyOlderVersion;
  if (expected.leastSignificant < module.leastSignificant) return kVerifyNewerRevision;
  return kVerifyMatch;
}

}  // namespace

// The size of the module file, or 0 when it cannot be opened (also for a size that does not
// fit the 32-bit result).
std::uint32_t Plugin::GetModuleFileSize() {
  platform::File file = platform::File::Open(GetFileName(), platform::OpenMode::kRead);
  if (!file.IsOpen()) return 0;
  const std::int64_t size = file.SeekToEnd();
  file.Close();
  if (size < 0 || size > std::int64_t{UINT32_MAX}) return 0;
  return static_cast<std::uint32_t>(size);
}

// verifyMode: only 1 is served (5 otherwise). expectedVersion: the host's record laid out
// like the fixed file information, only bytes 8-15 read; may be null. company: in, the
// expected company; out, the module's. internalName, fileVersion, fileDescription: out.
// The buffers are the host's and are used only during the call; each receives at most
// kModuleTextSize (256) bytes including the NUL, and a null buffer is skipped. A text the
// version resource lacks is copied as the empty text.
std::uint16_t Plugin::VerifyModule(std::int32_t verifyMode, const void* expectedVersion,
                                   char* company, char* internalName, char* fileVersion,
                                   char* fileDescription) {
  if (verifyMode != 1) return kVerifyUnknownMode;
  const char* fileName = GetFileName();
  const std::uint32_t size = platform::GetFileVersionInfoSize(fileName);
  if (size == 0) return kVerifyNoVersionInfo;
  std::vector<std::uint8_t> info(size);
  // Fails only when the file changed between the two reads.
  if (!platform::GetFileVersionInfo(fileName, info)) return kVerifyNoVersionInfo;

  const auto translation = platform::VerQueryValue(info, "\\VarFileInfo\\Translation");
  if (!translation || translation->isText || translation->bytes.size() < 4) return kVerifyMatch;
  const auto& t = translation->bytes;
  const std::uint16_t language = *platform::LoadU16(t, 0);
  const std::uint16_t codePage = *platform::LoadU16(t, 2);
  char key[16];
  platform::Format(key, "%04x%04x", language, codePage);

  const auto text = [&](const char* format) {
    char path[64];
    platform::Format(path, format, static_cast<const char*>(key));
    const auto value = platform::VerQueryValue(info, path);
    return value && value->isText ? value->text : std::string();
  };
  const std::string moduleCompany = text("\\StringFileInfo\\%s\\CompanyName");

  std::uint16_t result = kVerifyNoVersionInfo;
  if (expectedVersion != nullptr) {
    if (platform::CompareTextNoCase(moduleCompany.c_str(), company != nullptr ? company : "") !=
        0) {
      result = kVerifyOtherCompany;
    } else if (const auto version = ModuleVersion(info)) {
      result =
          CompareVersions(*version, VersionAt(static_cast<const std::uint8_t*>(expectedVersion)));
    }
    // A module whose fixed file information cannot be read has no version to compare: 1.
  }

  const auto copy = [](char* buffer, const std::string& value) {
    if (buffer != nullptr) platform::CopyText(buffer, kModuleTextSize, value.c_str());
  };
  copy(company, moduleCompany);
  copy(fileVersion, text("\\StringFileInfo\\%s\\FileVersion"));
  copy(fileDescription, text("\\StringFileInfo\\%s\\FileDescription"));
  copy(internalName, text("\\StringFileInfo\\%s\\InternalName"));
  return result;
}
