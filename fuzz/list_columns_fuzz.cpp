// The columns of a list box with tab stops and its head over arbitrary lines.
//   input: the text width (1 byte), then the head and the list's lines, one per LF (at most
//   64 lines)
// Checked: a line's cells lie inside it, hold no tab and no blank at either end, and are at
// least as many as its tabs say and no more than asked; column starts grow (from 0 when
// fitted); a head is placed only when its titles are as many as the columns, and shown as
// it is otherwise; a shown line holds no tab, and its fitted cells start at their column.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "host/dialog/list_columns.h"

namespace {

constexpr std::size_t kMaxLines = 64;

void CheckCells(std::string_view line, std::size_t maxCells) {
  const std::vector<host::ListCell> cells = host::SplitListLine(line, maxCells);
  const auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
  fuzz::Check(cells.size() >= tabs + 1, "a cell for every tab");
  fuzz::Check(cells.size() <= std::max(tabs + 1, maxCells), "no more cells than asked");
  for (const host::ListCell& c : cells) {
    if (c.text.empty()) continue;
    fuzz::Check(
        c.text.data() >= line.data() && c.text.data() + c.text.size() <= line.data() + line.size(),
        "a cell lies inside its line");
    fuzz::Check(c.text.find('\t') == std::string_view::npos, "no tab in a cell");
    fuzz::Check(c.text.front() != ' ' && c.text.back() != ' ', "no blank at a cell's ends");
    fuzz::Check(c.start >= 0, "a cell starts in the line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int width = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= text.size() && lines.size() <= kMaxLines) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  const std::string head = lines.front();
  const std::vector<std::string> items(lines.begin() + 1, lines.end());

  const host::ListColumns cols = host::FitListColumns(items, head, width);
  for (std::size_t k = 0; k < cols.starts.size(); ++k)
    fuzz::Check(k == 0 ? cols.starts[k] >= 0 && (cols.starts[k] == 0 || !cols.fitted)
                       : cols.starts[k] > cols.starts[k - 1],
                "columns start in the line (at 0 when fitted) and grow");
  if (cols.headPlaced)
    fuzz::Check(host::HeadTitles(head).size() == cols.starts.size(), "a title for each column");
  fuzz::Check(cols.headPlaced || host::ListHeadShown(cols, head) == head,
              "a head not placed is shown as it is");
  for (const std::string& item : items) {
    CheckCells(item, cols.cells);
    const std::string shown = host::ListLineShown(cols, item);
    fuzz::Check(shown.find('\t') == std::string::npos, "a shown line holds no tab");
    if (!cols.fitted) continue;
    const std::vector<host::ListCell> cells = host::SplitListLine(item, cols.cells);
    for (std::size_t k = 0; k < cells.size() && k < cols.starts.size(); ++k) {
      if (cells[k].text.empty()) continue;
      const auto at = static_cast<std::size_t>(cols.starts[k]);
      // A cell cut to one cell shows only "…" (0x85).
      fuzz::Check(at < shown.size() && (shown[at] == cells[k].text.front() || shown[at] == '\x85'),
                  "a fitted cell starts at its column");
    }
  }
  return 0;
}
