// Database files come from the host and may be damaged: the walk over any bytes ends, yields
// only records whose length, position and strings lie within the file's rules and within the
// bytes read, and the access rules and the text test over those strings stay within them.
// The walk over the bytes held with strings from a NUL map, and the pass over a block by its
// length words, take the same steps as the plain walk; the case-ignoring block search agrees
// with its definition, for one text and for two looked for together. The first input byte
// picks the file kind (and how much of a block is held); the rest follows a first block of
// zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "filedb/scan/case_scan.h"
#include "filedb/scan/nul_map.h"
#include "filedb/scan/text_match.h"
#include "support/case_reference.h"

namespace {

bool Same(const filedb::WalkEvent& a, const filedb::WalkEvent& b) {
  if (a.kind != b.kind || a.stop != b.stop || a.block != b.block || a.position != b.position ||
      a.length != b.length || a.available != b.available) {
    return false;
  }
  if (a.kind != filedb::WalkEvent::Kind::kRecord) return true;
  if (a.bytes.size() != b.bytes.size() || a.strings.count != b.strings.count) return false;
  for (std::size_t i = 0; i < a.bytes.size(); ++i) {
    if (a.bytes[i] != b.bytes[i]) return false;
  }
  for (std::size_t k = 0; k < a.strings.count; ++k) {
    if (a.strings.offset[k] != b.strings.offset[k] || a.strings.length[k] != b.strings.length[k])
      return false;
  }
  return true;
}

// Each block walked by Next alone, by NextHeld over the first `heldSize` bytes of the block
// (falling back to Next), and passed over by SkipBlock.
void CompareHeldWalks(const filedb::DbLayout& layout, const std::vector<std::uint8_t>& file,
                      std::size_t heldSize) {
  for (std::int32_t block = 0;
       filedb::BlockOffset(block) < static_cast<std::int64_t>(file.size()) && block < 64; ++block) {
    const std::size_t at = static_cast<std::size_t>(filedb::BlockOffset(block));
    const std::span<const std::uint8_t> held =
        std::span<const std::uint8_t>(file).subspan(at, std::min(heldSize, file.size() - at));
    filedb::NulMap nuls;
    nuls.Build(held);
    filedb::SpanSource plainSource(file);
    filedb::SpanSource heldSource(file);
    filedb::SpanSource skipSource(file);
    filedb::BlockWalk plain(layout, plainSource);
    filedb::BlockWalk fast(layout, heldSource);
    filedb::BlockWalk skip(layout, skipSource);
    if (!plain.StartBlock(block) || !fast.StartBlock(block) || !skip.StartBlock(block)) return;
    std::span<const std::uint8_t> last;
    const bool skipped = skip.SkipBlock(held, nuls, last);
    std::vector<std::uint8_t> lastRecord;
    bool fromHeld = true;
    for (;;) {
      const filedb::WalkEvent a = plain.Next();
      filedb::WalkEvent b;
      if (!fromHeld || !fast.NextHeld(held, nuls, b)) {
        fromHeld = false;
        b = fast.Next();
      }
      if (!Same(a, b)) std::abort();
      if (a.kind != filedb::WalkEvent::Kind::kRecord) {
        // A pass over the block ends it where the walk does, after the same last record.
        if (skipped &&
            (a.kind != filedb::WalkEvent::Kind::kBlockEnd || !Same(skip.Next(), a) ||
             !std::equal(last.begin(), last.end(), lastRecord.begin(), lastRecord.end()))) {
          std::abort();
        }
        break;
      }
      lastRecord.assign(a.bytes.begin(), a.bytes.end());
    }
  }
}

}  // namespace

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
    filedb::MatchesText(ev.String(1), ev.String(0), ev.String(1), ev.String(2),
                        {(ev.length & 2) != 0, true, true, (ev.length & 1) != 0},
                        filedb::MatchRules::kSmart);
  }

  CompareHeldWalks(layout, file, 4096);
  CompareHeldWalks(layout, file, (data[0] >> 2) * 97u % 4097u);

  // The block search for a text made of the first input bytes.
  std::string needle;
  const std::size_t length = 1u + data[0] % 5u;
  for (std::size_t i = 1; i < size && i <= length && data[i] != 0; ++i) {
    needle.push_back(static_cast<char>(data[i]));
  }
  const std::span<const std::uint8_t> text(data + 1, size - 1);
  filedb::NulMap nuls;
  const bool found = filedb::OccursIgnoringCase(text, needle, &nuls);
  if (found != reference::OccursIgnoringCase(text, needle)) std::abort();
  if (!found) {
    for (std::size_t i = 0; i < nuls.size; ++i) {
      if (((nuls.words[i / 64] >> (i % 64)) & 1) != (text[i] == 0 ? 1u : 0u)) std::abort();
    }
  }
  // Two texts in one pass, the second made of the input bytes after the first.
  std::string second;
  for (std::size_t i = needle.size() + 2; i < size && second.size() < 1u + data[0] % 7u; ++i) {
    if (data[i] == 0) break;
    second.push_back(static_cast<char>(data[i]));
  }
  const std::string_view both[] = {needle, second};
  if (filedb::AllOccurIgnoringCase(text, both, &nuls) !=
      (found && reference::OccursIgnoringCase(text, second)))
    std::abort();
  for (std::size_t i = 0; i < nuls.size; ++i) {
    if (((nuls.words[i / 64] >> (i % 64)) & 1) != (text[i] == 0 ? 1u : 0u)) std::abort();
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
