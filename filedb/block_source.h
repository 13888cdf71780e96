// An open database file as the source of a block walk, read through a buffer: the walk's
// reads of length words and records are served from the bytes held, the file read a block
// (the search) or a window of blocks (the lookup index) at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "filedb/block_walk.h"
#include "platform/files.h"

namespace filedb {

// Returns the same bytes as reading the file at each offset would (fewer at its end; none
// for a file that is not open), while the file does not change.
class BlockSource final : public ByteSource {
 public:
  // The search's: a read outside the bytes held reads kBlockSize bytes from its offset on, so
  // a walk costs one read per block, and one more only for a record that runs past its
  // block's end. A read that gives fewer bytes (or fails) holds the end of the file.
  explicit BlockSource(platform::File& file) : file_(file) { buffer_ = block_; }
  // The index's: a read outside the bytes held reads `window` (whole blocks) from the first
  // byte of the block its offset lies in, retrying until the window is full. The bytes end
  // for good at the end of the file or where a read fails: nothing past that point is read
  // later, as if the file ended there. Bytes beyond `limit` are not read at all.
  BlockSource(platform::File& file, std::span<std::uint8_t> window, std::int64_t limit)
      : file_(file), buffer_(window), windowed_(true), limit_(limit) {}

  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;
  // Of the bytes held (valid until the next ReadAt): the walk reads a record without a copy.
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t size) override {
    return BytesAt(Held(), start_, offset, size);
  }
  // All the bytes held from `offset` on (empty when it lies outside them).
  std::span<const std::uint8_t> HeldFrom(std::int64_t offset) const {
    return BytesFrom(Held(), start_, offset);
  }
  // How often the buffer was read: the bytes HeldFrom gave are gone when it changes.
  std::uint64_t fills() const { return fills_; }

  // Of the index's source: a read found the end of the file at end() (rather than failing
  // there), and whether the file goes on past the limit.
  bool atEnd() const { return end_ >= 0 && atEnd_; }
  std::int64_t end() const { return end_; }
  bool pastLimit() const { return pastLimit_; }

 private:
  std::span<const std::uint8_t> Held() const { return buffer_.first(held_); }
  // The buffer holds [offset, offset + size), or as much of it as the file has.
  bool Holds(std::int64_t offset, std::size_t size) const;
  // The search's read of a block from `offset` on.
  void FillBlock(std::int64_t offset);
  // The index's read of the window from the first byte of the block `offset` lies in.
  void FillWindow(std::int64_t offset);

  platform::File& file_;
  std::array<std::uint8_t, static_cast<std::size_t>(kBlockSize)> block_;  // the search's
  std::span<std::uint8_t> buffer_;
  const bool windowed_ = false;
  const std::int64_t limit_ = INT64_MAX;
  std::int64_t start_ = 0;  // file offset of buffer_[0]
  std::size_t held_ = 0;    // bytes of buffer_ that hold the file's
  std::int64_t end_ = -1;   // where the bytes end, once a read met it
  bool atEnd_ = false;      // that read found the end of the file
  bool pastLimit_ = false;
  std::uint64_t fills_ = 0;
};

}  // namespace filedb
