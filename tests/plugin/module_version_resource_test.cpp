// The built module's own version resource, read back with the platform's version services.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/version_info.h"

namespace {

// Reads four bytes with the lowest first, whatever the machine's byte order: 09 04 E4 04 gives
// 0x04E40409. Each byte is widened before the shift so that the top one cannot run into a sign
// bit. The caller must make sure that offset + 3 lies inside bytes.
std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

TEST(ModuleVersionResourceTest, FixedInfoStringsAndTranslation) {
  const char* module = LORVEXF_BINARY_DIR "/lorvexf.so";
  // The size is asked for first because the caller provides the block; 0 means there is no version
  // information, and the test stops there.
  const std::uint32_t size = platform::GetFileVersionInfoSize(module);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(platform::GetFileVersionInfo(module, block));

  const auto fixed = platform::VerQueryValue(block, "\\");
  ASSERT_TRUE(fixed.has_value());
  // Asserted so that the reads below, up to offset 36, stay inside the record.
  ASSERT_EQ(fixed->bytes.size(), platform::kFixedFileInfoSize);
  const struct {
    const char* field;
    std::size_t offset;
    std::uint32_t value;
  } fields[] = {
      {"signature", 0, platform::kFixedFileInfoSignature},
      {"file version, most significant", 8, 0x00010000},       // 1.0
      {"file version, least significant", 12, 0x00030000},     // .3.0
      {"product version, most significant", 16, 0x00010000},   // 1.0
      {"product version, least significant", 20, 0x00020000},  // .2.0
      {"file OS: 16-bit Windows", 32, 0x00000001},
      {"file type: application", 36, 1},
  };
  for (const auto& f : fields) EXPECT_EQ(U32At(fixed->bytes, f.offset), f.value) << f.field;

  const auto translation = platform::VerQueryValue(block, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation.has_value());
  // Four bytes make exactly one pair of language and code page.
  ASSERT_EQ(translation->bytes.size(), 4u);
  EXPECT_EQ(U32At(translation->bytes, 0), 0x04E40409u);  // language 0x0409, code page 0x04E4

  const struct {
    const char* name;
    const char* text;
  } strings[] = {
      {"CompanyName", "Vintrelsoft"},
      {"FileDescription", "File search user utility"},
      {"FileVersion", "0.50"},
      {"InternalName", "Lorvex for File"},
      {"OriginalFilename", "LORVEXF.DLL"},
  };
  // The table name 040904e4 repeats the translation checked above, language first, so the strings
  // are found the way a reader following that translation would find them.
  for (const auto& s : strings) {
    const auto value = platform::VerQueryValue(
        block, (std::string("\\StringFileInfo\\040904e4\\") + s.name).c_str());
    ASSERT_TRUE(value.has_value()) << s.name;
    EXPECT_TRUE(value->isText);
    EXPECT_EQ(value->text, s.text) << s.name;
  }
}

}  // namespace
