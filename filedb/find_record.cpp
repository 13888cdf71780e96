/*
 * Looks a record up by its leading id with a linear walk from block 0, and hands back a copy that
 * outlives the walk, its string offsets counted from the start of that copy.
 */
#include "filedb/find_record.h"

#include "filedb/block_walk.h"
#include "platform/byte_reader.h"

namespace filedb {

std::optional<FoundRecord> FindRecordById(const DbLayout& layout, ByteSource& source,
                                          std::uint32_t id) {
  BlockWalk walk(layout, source);
  if (!walk.StartBlock(0)) return std::nullopt;
  for (;;) {
    const WalkEvent ev = walk.NextInFile();
    if (ev.kind != WalkEvent::Kind::kRecord) return std::nullopt;
    if (platform::LoadU32(ev.bytes, 0) != id) continue;
    FoundRecord r;
    r.offset = ev.offset();
    r.bytes.assign(ev.bytes.begin(), ev.bytes.end());
    r.strings = ev.strings;
    return r;
  }
}

}  // namespace filedb
