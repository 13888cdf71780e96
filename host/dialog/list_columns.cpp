#include "host/dialog/list_columns.h"

#include <algorithm>

namespace host {
namespace {

constexpr int kColumnGap = 2;       // blanks between a fitted column's widest cell and the next
constexpr char kEllipsis = '\x85';  // "…" in code page 1252

std::size_t NextStop(std::size_t pos) {
  const auto stop = static_cast<std::size_t>(kListTabStop);
  return (pos / stop + 1) * stop;
}

// The text with blanks at both ends removed; `start` moves past the leading ones.
std::string_view Trimmed(std::string_view s, int& start) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  start += static_cast<int>(first);
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Splits cell `c` at its first run of two or more blanks: c keeps what is before it and the
// rest is returned; false when c has no such run.
bool SplitAtBlanks(ListCell& c, ListCell& rest) {
  const std::size_t run = c.text.find("  ");
  if (run == std::string_view::npos) return false;
  rest.start = c.start;
  rest.text = Trimmed(c.text.substr(run), rest.start);
  rest.start += static_cast<int>(run);
  c.text = c.text.substr(0, run);
  return true;
}

int Width(std::string_view s) { return static_cast<int>(s.size()); }

// Writes text at column `at` of line, cut with "…" to `room` cells (no limit: room < 0).
void PutCell(std::string& line, int at, std::string_view text, int room) {
  if (at < Width(line)) line.resize(static_cast<std::size_t>(at));
  line.append(static_cast<std::size_t>(at) - line.size(), ' ');
  if (room < 0 || Width(text) <= room) {
    line.append(text);
  } else if (room > 0) {
    std::string_view kept = text.substr(0, static_cast<std::size_t>(room - 1));
    while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
    line.append(kept);
    line.push_back(kEllipsis);
  }
}

// The room of column k before the next one starts, a blank kept between them; -1 for the
// last column, which takes the rest.
int Room(const ListColumns& cols, std::size_t k) {
  if (k + 1 >= cols.starts.size()) return -1;
  return std::max(0, cols.starts[k + 1] - cols.starts[k] - 1);
}

std::string AtTabStops(std::string_view item) {
  std::string shown = ExpandTabs(item, kListTabStop);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

// Column starts for lines split into `cells`: at the tab stops (the latest start of each
// column among the lines), or fitted to the widest cell of each column (and its title).
std::vector<int> Starts(const std::vector<std::string>& items, std::size_t cells, bool fit,
                        const std::vector<std::string_view>& titles) {
  std::vector<int> stops, widest;
  for (const auto& item : items) {
    const std::vector<ListCell> line = SplitListLine(item, cells);
    if (line.size() > stops.size()) {
      stops.resize(line.size(), 0);
      widest.resize(line.size(), 0);
    }
    for (std::size_t k = 0; k < line.size(); ++k) {
      stops[k] = std::max(stops[k], line[k].start);
      widest[k] = std::max(widest[k], Width(line[k].text));
    }
  }
  if (stops.empty()) return stops;
  if (titles.size() == widest.size())
    for (std::size_t k = 0; k < widest.size(); ++k)
      widest[k] = std::max(widest[k], Width(titles[k]));
  // Each column has room for a cell, a blank before the next (lines whose first cells
  // start late could otherwise bring a column's stop before the one ahead of it).
  std::vector<int> starts(stops.size(), fit ? 0 : stops[0]);
  for (std::size_t k = 1; k < stops.size(); ++k) {
    const int fitted = fit ? starts[k - 1] + widest[k - 1] + kColumnGap : stops[k];
    starts[k] = std::max(starts[k - 1] + 2, std::min(stops[k], fitted));
  }
  return starts;
}

}  // namespace

std::vector<ListCell> SplitListLine(std::string_view line, std::size_t maxCells) {
  std::vector<ListCell> cells;
  std::size_t pos = 0, expanded = 0;
  while (true) {
    const std::size_t tab = std::min(line.find('\t', pos), line.size());
    ListCell c;
    c.start = static_cast<int>(expanded);
    c.text = Trimmed(line.substr(pos, tab - pos), c.start);
    cells.push_back(c);
    if (tab >= line.size()) break;
    expanded = NextStop(expanded + (tab - pos));
    pos = tab + 1;
  }
  std::size_t extra = maxCells > cells.size() ? maxCells - cells.size() : 0;
  for (std::size_t k = 0; k < cells.size() && extra > 0; ++k) {
    ListCell rest;
    if (!SplitAtBlanks(cells[k], rest)) continue;
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(k + 1), rest);
    --extra;
  }
  return cells;
}

std::vector<std::string_view> HeadTitles(std::string_view head) {
  std::vector<std::string_view> titles;
  int unused = 0;
  ListCell c{Trimmed(head, unused), 0}, rest;
  while (!c.text.empty()) {
    const bool more = SplitAtBlanks(c, rest);
    titles.push_back(c.text);
    if (!more) break;
    c = rest;
  }
  return titles;
}

ListColumns FitListColumns(const std::vector<std::string>& items, std::string_view head,
                           int width) {
  ListColumns cols;
  if (items.empty()) return cols;
  std::size_t tabCells = 0;
  bool narrow = false;
  for (const auto& item : items) {
    tabCells = std::max(tabCells,
                        static_cast<std::size_t>(std::count(item.begin(), item.end(), '\t')) + 1);
    narrow = narrow || Width(AtTabStops(item)) > width;
  }
  const std::vector<std::string_view> titles = HeadTitles(head);
  cols.fitted = narrow;
  cols.cells = std::max(tabCells, titles.size());
  cols.starts = Starts(items, cols.cells, narrow, titles);
  if (cols.starts.size() != titles.size() && cols.cells != tabCells) {
    // The lines do not have a column for every title: split at tabs only.
    cols.cells = tabCells;
    cols.starts = Starts(items, cols.cells, narrow, {});
  }
  cols.headPlaced = !titles.empty() && cols.starts.size() == titles.size();
  return cols;
}

std::string ListLineShown(const ListColumns& cols, std::string_view item) {
  if (!cols.fitted) return AtTabStops(item);
  const std::vector<ListCell> cells = SplitListLine(item, cols.cells);
  std::string line;
  for (std::size_t k = 0; k < cells.size() && k < cols.starts.size(); ++k)
    if (!cells[k].text.empty()) PutCell(line, cols.starts[k], cells[k].text, Room(cols, k));
  return line;
}

std::string ListHeadShown(const ListColumns& cols, std::string_view head) {
  if (!cols.headPlaced) return std::string(head);
  const std::vector<std::string_view> titles = HeadTitles(head);
  std::string line;
  for (std::size_t k = 0; k < titles.size(); ++k)
    PutCell(line, cols.starts[k], titles[k], Room(cols, k));
  return line;
}

int ListTextWidth(const Control& c) {
  const bool border = c.cell.h >= 3 && c.cell.w >= 3;
  const int rows = border ? c.cell.h - 2 : c.cell.h;
  const int inner = border ? c.cell.w - 2 : c.cell.w;
  const bool bar = c.vscroll && (c.alwaysScrollBar || static_cast<int>(c.items.size()) > rows);
  return inner - (bar ? 1 : 0);
}

const Control* HeadOfList(const Dialog& d, int list) {
  for (const auto& s : d.controls)
    if (s.headOf == list && s.kind == ControlKind::kStatic) return &s;
  return nullptr;
}

ListColumns ColumnsOfList(const Dialog& d, int list) {
  if (list < 0 || list >= static_cast<int>(d.controls.size())) return {};
  const Control& c = d.controls[static_cast<std::size_t>(list)];
  if (!c.useTabStops) return {};
  const Control* head = HeadOfList(d, list);
  return FitListColumns(c.items, head ? std::string_view(head->text) : std::string_view(),
                        ListTextWidth(c));
}

}  // namespace host
