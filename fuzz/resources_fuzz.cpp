// Module files and version blocks are outside input: any bytes, read as a module, a .res
// file or a version block, and looked up along the paths a host uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/resources.h"
#include "platform/version_info.h"

namespace {

void QueryBlock(std::span<const std::uint8_t> block) {
  const bool sound = platform::IsVersionBlock(block);
  const char* paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo",
                         "\\StringFileInfo\\040904e4\\CompanyName", "\\\\a\\\\b\\c\\d\\e"};
  for (const char* path : paths) {
    const auto value = platform::VerQueryValue(block, path);
    if (!value) continue;
    // A binary value lies inside the block; a text carries its length with the NUL.
    if (!value->bytes.empty() &&
        (value->bytes.data() < block.data() ||
         value->bytes.data() + value->bytes.size() > block.data() + block.size())) {
      std::abort();
    }
    if (value->isText && value->length != 0 && value->length != value->text.size() + 1) {
      std::abort();
    }
  }
  (void)sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      if (const auto list = platform::ParseModuleResources(bytes)) {
        for (const auto& r : *list) {
          if (r.type == platform::ResourceId::Number(platform::kResourceTypeVersion)) {
            QueryBlock(r.data);
          }
        }
      }
      break;
    case 1:
      (void)platform::ParseResFile(bytes);
      break;
    default:
      QueryBlock(bytes);
      break;
  }
  return 0;
}
