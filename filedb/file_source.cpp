/*
 * Serves positioned reads from the file, giving a failed seek or read as zero bytes.
 */
#include "filedb/file_source.h"

namespace filedb {

std::size_t FileSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
  if (!file_.IsOpen() || offset < 0 || out.empty()) return 0;
  if (file_.Seek(offset, platform::SeekOrigin::kBegin) != offset) return 0;
  const std::int64_t n = file_.Read(out.data(), out.size());
  // Cast unchecked, a negative count would become a huge size.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace filedb
