// Version information of module files (ELF, PE, NE): the size and copy of the version
// block, lookups in it, and the module check of the frame, over an arbitrary module file;
// lookups over the raw bytes taken as a block as well.
//   input: module file bytes (any kind)
// Checked: the copy is exactly the size reported and starts a sound block; every looked-up
// value lies inside the block; the check gives one of its results and ends each text it
// copies within the host's 256 bytes.
#include <cstring>
#include <memory>

#include "fuzz/support/fuzz_support.h"
#include "platform/version_info.h"
#include "plugin/plugin.h"
#include "support/fake_host.h"

namespace {

class ModulePlugin final : public Plugin {
 public:
  explicit ModulePlugin(std::string path) : Plugin(7), path_(std::move(path)) {}
  std::uint16_t GetType() override { return 1; }
  const char* GetFileName() override { return path_.c_str(); }

 private:
  std::string path_;
};

constexpr const char* kPaths[] = {
    "\\",
    "\\VarFileInfo\\Translation",
    "\\StringFileInfo\\040904e4\\CompanyName",
    "\\StringFileInfo\\040904E4\\FileVersion",
    "\\StringFileInfo\\040904e4\\",
    "\\\\StringFileInfo\\\\040904e4\\\\InternalName",
    "StringFileInfo",
    "\\StringFileInfo",
    "\\\\a\\\\b\\c\\d\\e",
};

void LookUp(std::span<const std::uint8_t> block) {
  for (const char* path : kPaths) {
    const auto value = platform::VerQueryValue(block, path);
    if (value && !value->isText && !value->bytes.empty()) {
      fuzz::Check(value->bytes.data() >= block.data() &&
                      value->bytes.data() + value->bytes.size() <= block.data() + block.size(),
                  "a binary value lies inside the block");
    }
    if (value && value->isText && value->length != 0) {
      fuzz::Check(value->length == value->text.size() + 1, "a text's length counts its NUL");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Bytes bytes(data, size);
  if (platform::IsVersionBlock(bytes)) LookUp(bytes);

  const std::string path = fuzz::Scratch::Get().Write("module.dll", bytes);
  const std::uint32_t infoSize = platform::GetFileVersionInfoSize(path.c_str());
  if (infoSize != 0) {
    std::vector<std::uint8_t> info(infoSize);
    fuzz::Check(platform::GetFileVersionInfo(path.c_str(), info), "the block reported is copied");
    fuzz::Check(platform::IsVersionBlock(info), "the copy is a sound block");
    LookUp(info);
    std::vector<std::uint8_t> tooSmall(infoSize - 1);
    fuzz::Check(!platform::GetFileVersionInfo(path.c_str(), tooSmall),
                "a buffer one byte short is refused");
  }

  FakeHost host;
  ModulePlugin plugin(path);
  fuzz::Check(plugin.GetModuleFileSize() == size, "the size is the file's");
  std::uint8_t expected[52] = {};
  std::memcpy(expected + 8, data, std::min<std::size_t>(size, 8));
  constexpr std::size_t kText = 256;
  const auto company = std::make_unique<char[]>(kText);
  const auto internalName = std::make_unique<char[]>(kText);
  const auto fileVersion = std::make_unique<char[]>(kText);
  const auto description = std::make_unique<char[]>(kText);
  std::strcpy(company.get(), "Vintrelsoft");
  const std::uint16_t result =
      plugin.VerifyModule(1, size % 2 ? expected : nullptr, company.get(), internalName.get(),
                          fileVersion.get(), description.get());
  fuzz::Check(result <= 4 || result == 7, "the check gives one of its results");
  fuzz::Check(std::memchr(company.get(), 0, kText) != nullptr, "the company text ends");
  return 0;
}
