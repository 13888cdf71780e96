// The new files of a call over any file.hgd and any last-call stamp: the list ends, keeps at
// most its limit, newest first, each from the date on and accepted by the listing rule, and
// the kept ones are the newest of all the records a plain walk finds new (none lost, none
// counted twice); a stamp that reads writes back the same; the page draws within the grid.
//   input: since (4 bytes), limit, accepted ids' mask, width, height #LVX# file.hgd after its
//   first block #LVX# the stamp file's text
#include <algorithm>
#include <functional>
#include <vector>

#include "filedb/block_walk.h"
#include "fuzz/support/fuzz_support.h"
#include "host/files/new_files.h"
#include "host/session/call_menu.h"
#include "host/session/last_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 3);
  fuzz::OptionReader options(parts[0]);
  const auto since = static_cast<std::int32_t>(options.U32());
  const std::size_t limit = 1 + options.U8() % 8;
  const std::uint8_t mask = options.U8();
  const int w = 1 + options.U8() % 200, h = 1 + options.U8() % 80;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(filedb::kBlockSize), 0);
  if (parts.size() > 1) file.insert(file.end(), parts[1].begin(), parts[1].end());
  const auto accepted = [mask](const host::FileInfo& f) { return (mask >> (f.fileId % 8)) & 1; };

  platform::SpanSource source(file);
  const host::NewFiles n = host::FindNewFiles(source, since, accepted, limit);
  fuzz::Check(n.files.size() <= limit, "at most the limit kept");
  for (std::size_t i = 0; i < n.files.size(); ++i) {
    const host::NewFile& f = n.files[i];
    fuzz::Check(f.uploadDate != filedb::kNoStamp && f.uploadDate >= since, "new enough");
    fuzz::Check(((mask >> (f.fileId % 8)) & 1) != 0, "accepted by the rule");
    fuzz::Check(i == 0 || n.files[i - 1].uploadDate >= f.uploadDate, "newest first");
  }

  // The plain walk's new records, newest first: the kept ones are their head.
  std::vector<std::int32_t> all;
  platform::SpanSource again(file);
  filedb::BlockWalk walk(filedb::kFileLayout, again);
  walk.StartBlock(0);
  for (auto ev = walk.NextInFile(); ev.kind == filedb::WalkEvent::Kind::kRecord;
       ev = walk.NextInFile()) {
    const std::optional<host::FileInfo> f = host::FileInfo::Decode(ev.bytes, ev.strings);
    if (f && f->uploadDate != filedb::kNoStamp && f->uploadDate >= since && accepted(*f))
      all.push_back(f->uploadDate);
  }
  std::sort(all.begin(), all.end(), std::greater<>());
  fuzz::Check(n.files.size() + n.more == all.size(), "every new record kept or counted");
  for (std::size_t i = 0; i < n.files.size(); ++i)
    fuzz::Check(n.files[i].uploadDate == all[i], "the newest are kept");

  if (parts.size() > 2) {
    const std::string text(parts[2].begin(), parts[2].end());
    if (const std::optional<std::int32_t> stamp = host::ParseLastCall(text))
      fuzz::Check(host::ParseLastCall(host::LastCallText(*stamp)) == stamp, "a stamp reads back");
  }

  host::CallMenu m;
  m.bbsName = "Harbour Light BBS";
  m.page = host::MenuPage::kNewFiles;
  m.newSince = since;
  m.sinceLastCall = (mask & 1) != 0;
  m.newFiles = n;
  const host::Grid g = host::DrawCallMenu(m, w, h);
  fuzz::Check(g.width() == w && g.height() == h, "the grid has the screen's size");
  return 0;
}
