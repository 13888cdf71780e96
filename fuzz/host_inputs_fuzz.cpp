// The reference host's own inputs: its configuration, scripts, and file.hgd as it reads it
// for previews. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tools/common/file_preview.h"
#include "tools/common/host_config.h"
#include "tools/common/host_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      tools::ParseHostConfig(text, "fuzz.ini", "/srv");
      break;
    case 1:
      tools::ParseScript(text, "fuzz.txt");
      break;
    default: {
      auto bytes = std::span<const std::uint8_t>(data + 1, size - 1);
      tools::FindFileRecord(bytes, 5);
      tools::FindLibraryRecord(bytes, 5);
      tools::FirstBytesLines(bytes);
      break;
    }
  }
  return 0;
}
