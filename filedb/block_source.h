// An open database file as the source of a block walk, read a block at a time: the walk's
// reads of length words and records within a block are served from one read of the block.
#pragma once

#include <array>
#include <cstdint>

#include "filedb/block_walk.h"
#include "platform/files.h"

namespace filedb {

// Returns the same bytes as reading the file at each offset would (fewer at its end; none
// for a file that is not open or a read that fails), while the file does not change.
// A read outside the bytes held reads kBlockSize bytes from its offset on, so a walk costs
// one read per block, and one more only for a record that runs past its block's end.
class BlockSource : public ByteSource {
 public:
  explicit BlockSource(platform::File& file) : file_(file) {}
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;
  // Of the bytes held: the walk reads a record without a copy.
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t size) override;
  // All the bytes held from `offset` on (empty when it lies outside them).
  std::span<const std::uint8_t> HeldFrom(std::int64_t offset) const;

 private:
  platform::File& file_;
  std::int64_t start_ = 0;  // file offset of buffer_[0]
  std::size_t held_ = 0;    // bytes of buffer_ that hold the file's
  bool toEnd_ = false;      // the bytes held reach the end of the file
  std::array<std::uint8_t, static_cast<std::size_t>(kBlockSize)> buffer_;

  std::span<const std::uint8_t> Held() const { return std::span(buffer_).first(held_); }
};

}  // namespace filedb
