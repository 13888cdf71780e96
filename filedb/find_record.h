// Find-by-id over one of the block-structured database files, and the walk of all its
// records, walking the blocks as the module does: damage that ends a block there hides the
// rest of the block, damage that ends the file the rest of the file. The one such lookup and
// walk the host and the database tool use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filedb/block_source.h"
#include "filedb/block_walk.h"
#include "filedb/records.h"

namespace filedb {

// A record found, copied out of the walk.
struct FoundRecord {
  std::int64_t offset = 0;          // file offset of the record's data (after its length word)
  std::vector<std::uint8_t> bytes;  // its L bytes
  RecordStrings strings;
  // String i of the record (code page 1252), without its NUL.
  std::string String(std::size_t i) const {
    return std::string(reinterpret_cast<const char*>(bytes.data() + strings.offset[i]),
                       strings.length[i]);
  }
};

// The first record whose id (its first 4 bytes, as every header begins) is `id`.
std::optional<FoundRecord> FindRecordById(const DbLayout& layout, ByteSource& source,
                                          std::uint32_t id);

// Each record of the file, in file order, to f(event) (the event's bytes valid during the
// call).
template <class F>
void ForEachRecord(const DbLayout& layout, ByteSource& source, F&& f) {
  BlockWalk walk(layout, source);
  walk.StartBlock(0);
  for (WalkEvent ev = walk.NextInFile(); ev.kind == WalkEvent::Kind::kRecord;
       ev = walk.NextInFile())
    f(ev);
}

}  // namespace filedb
