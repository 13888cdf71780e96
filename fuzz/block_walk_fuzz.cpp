// Database files come from the host and may be damaged: the walk over any bytes ends, yields
// only records whose length, position and strings lie within the file's rules and within the
// bytes read, and the access rules and the text test over those strings stay within them.
// The first input byte picks the file kind; the rest follows a first block of zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "filedb/text_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const filedb::DbLayout* layouts[] = {&filedb::kFileLayout, &filedb::kLibraryLayout,
                                       &filedb::kConferenceLayout};
  const filedb::DbLayout& layout = *layouts[data[0] % 3];
  std::vector<std::uint8_t> file(static_cast<std::size_t>(filedb::kBlockSize), 0);
  file.insert(file.end(), data + 1, data + size);

  filedb::SpanSource source(file);
  filedb::BlockWalk walk(layout, source);
  walk.StartBlock(0);
  const char* keys[] = {"A", "sysop", "", nullptr};
  std::size_t steps = 0;
  for (;;) {
    const filedb::WalkEvent ev = walk.NextInFile();
    if (ev.kind != filedb::WalkEvent::Kind::kRecord) break;
    // Every record takes at least 2 + minLength bytes: the walk cannot go on for longer.
    if (++steps > file.size()) std::abort();
    if (ev.length < layout.minLength || ev.length > layout.maxLength) std::abort();
    if (ev.position > layout.maxPosition || ev.bytes.size() != ev.length) std::abort();
    if (ev.offset() + ev.length > static_cast<std::int64_t>(file.size())) std::abort();
    for (std::size_t i = 0; i < layout.stringCount; ++i) {
      if (ev.strings.offset[i] + ev.strings.length[i] >= ev.bytes.size()) std::abort();
      if (ev.bytes[ev.strings.offset[i] + ev.strings.length[i]] != 0) std::abort();
      filedb::EvaluateAccessExpression(ev.String(i), keys);
    }
    filedb::MatchesText(ev.String(0), ev.String(0), ev.String(1), ev.String(2),
                        {true, true, true, (ev.length & 1) != 0});
  }

  // Re-reading a record at any offset reads only within the file.
  std::vector<std::uint8_t> record;
  for (std::int64_t at = filedb::kBlockSize - 2; at < static_cast<std::int64_t>(file.size());
       at += 97) {
    if (filedb::ReadRecordAt(layout, source, at, record) == filedb::RecordRead::kOk &&
        record.size() < layout.minLength) {
      std::abort();
    }
  }
  return 0;
}
