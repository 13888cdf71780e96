// An open database file as the source of a block walk.
#pragma once

#include "filedb/block_walk.h"
#include "platform/files.h"

namespace filedb {

// Each ReadAt is a seek and a read; a file that is not open reads nothing.
class FileSource : public ByteSource {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;

 private:
  platform::File& file_;
};

}  // namespace filedb
