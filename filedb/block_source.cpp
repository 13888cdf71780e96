#include "filedb/block_source.h"

#include <algorithm>
#include <cstring>

namespace filedb {

std::size_t BlockSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
  if (!file_.IsOpen() || offset < 0 || out.empty()) return 0;
  const bool inside = offset >= start_ && offset - start_ <= static_cast<std::int64_t>(held_);
  const std::size_t skip = inside ? static_cast<std::size_t>(offset - start_) : 0;
  if (inside && (skip + out.size() <= held_ || toEnd_)) {
    const std::size_t n = std::min(out.size(), held_ - skip);
    std::memcpy(out.data(), buffer_.data() + skip, n);
    return n;
  }
  // A larger read than the buffer holds (no walk asks for one) goes to the file directly.
  if (out.size() > buffer_.size()) {
    const std::int64_t n = file_.ReadAt(offset, out.data(), out.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  const std::int64_t n = file_.ReadAt(offset, buffer_.data(), buffer_.size());
  start_ = offset;
  held_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  toEnd_ = held_ < buffer_.size();
  const std::size_t copied = std::min(out.size(), held_);
  std::memcpy(out.data(), buffer_.data(), copied);
  return copied;
}

std::span<const std::uint8_t> BlockSource::View(std::int64_t offset, std::size_t size) {
  return BytesAt(Held(), start_, offset, size);
}

std::span<const std::uint8_t> BlockSource::HeldFrom(std::int64_t offset) const {
  return BytesFrom(Held(), start_, offset);
}

}  // namespace filedb
