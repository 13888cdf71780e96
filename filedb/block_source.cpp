#include "filedb/block_source.h"

#include <algorithm>
#include <cstring>

namespace filedb {

bool BlockSource::Holds(std::int64_t offset, std::size_t size) const {
  if (offset < start_ || offset - start_ > static_cast<std::int64_t>(held_)) return false;
  const std::int64_t stop = start_ + static_cast<std::int64_t>(held_);
  return static_cast<std::int64_t>(size) <= stop - offset || stop == end_;
}

std::size_t BlockSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
  if (!file_.IsOpen() || offset < 0 || out.empty()) return 0;
  if (!Holds(offset, out.size())) {
    if (windowed_) {
      FillWindow(offset);
    } else if (out.size() > buffer_.size()) {
      // A larger read than the buffer holds (no walk asks for one) goes to the file directly.
      const std::int64_t n = file_.ReadAt(offset, out.data(), out.size());
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    } else {
      FillBlock(offset);
    }
  }
  if (offset < start_ || offset - start_ > static_cast<std::int64_t>(held_)) return 0;
  const std::size_t skip = static_cast<std::size_t>(offset - start_);
  const std::size_t n = std::min(out.size(), held_ - skip);
  std::memcpy(out.data(), buffer_.data() + skip, n);
  return n;
}

void BlockSource::FillBlock(std::int64_t offset) {
  ++fills_;
  const std::int64_t n = file_.ReadAt(offset, buffer_.data(), buffer_.size());
  start_ = offset;
  held_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  end_ = held_ < buffer_.size() ? start_ + static_cast<std::int64_t>(held_) : -1;
}

void BlockSource::FillWindow(std::int64_t offset) {
  // From the block's first byte, so that a walk of the block can go on from the bytes held.
  offset -= offset % kBlockSize;
  ++fills_;
  start_ = offset;
  held_ = 0;
  std::int64_t want = static_cast<std::int64_t>(buffer_.size());
  if (end_ >= 0) want = std::clamp<std::int64_t>(end_ - offset, 0, want);
  // One byte past the limit at most: enough to see that the file goes on.
  want = std::clamp<std::int64_t>(limit_ + 1 - offset, 0, want);
  while (held_ < static_cast<std::size_t>(want)) {
    const std::int64_t n =
        file_.ReadAt(offset + static_cast<std::int64_t>(held_), buffer_.data() + held_,
                     static_cast<std::size_t>(want) - held_);
    if (n <= 0) {
      end_ = offset + static_cast<std::int64_t>(held_);
      atEnd_ = n == 0;
      break;
    }
    held_ += static_cast<std::size_t>(n);
  }
  if (offset + static_cast<std::int64_t>(held_) > limit_) {
    pastLimit_ = true;
    end_ = offset;
    held_ = 0;
  }
}

}  // namespace filedb
