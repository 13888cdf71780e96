/*
 * Turns a grid of cells into the escape sequences and text that bring the caller's terminal up to
 * date. Update compares each cell with the grid it sent last, and the cursor and colour it
 * remembers from earlier output decide which moves and styles can be left out.
 */
#include "host/net/screen_diff.h"

namespace host {
namespace {

bool operator==(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

}  // namespace

std::string AnsiStyle(Attr a) {
  const AttrColors l = ColorsOf(a);
  std::string s = "\x1b[0;";
  if (l.bright) s += "1;";
  // The leading 0 clears an earlier bold: bright 3 on 4 gives "\x1b[0;1;33;44m".
  s += std::to_string(30 + l.fg) + ";" + std::to_string(40 + l.bg) + "m";
  return s;
}

void ScreenEncoder::MoveTo(std::string& out, int x, int y) {
  if (x == x_ && y == y_) return;
  // From column 10 to 14 in one row sends CSI 4C; the absolute form counts from 1.
  if (y == y_ && x_ >= 0 && x > x_) {
    out += x - x_ == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(x - x_) + "C";
  } else {
    out += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
  }
  x_ = x, y_ = y;
}

std::string ScreenEncoder::Update(const Grid& g, std::optional<std::pair<int, int>> caret) {
  const bool whole = !shown_ || shown_->width() != g.width() || shown_->height() != g.height();
  std::string out;
  std::string cells;
  if (whole) {
    attr_.reset();
    x_ = y_ = -1;
  }
  for (int y = 0; y < g.height(); ++y) {
    for (int x = 0; x < g.width(); ++x) {
      const Cell& c = g.at(x, y);
      if (!whole && shown_->at(x, y) == c) continue;
      MoveTo(cells, x, y);
      if (attr_ != c.attr) cells += AnsiStyle(c.attr), attr_ = c.attr;
      AppendTerminalChar(cells, c.ch, encoding_);
      // With wrapping off the cursor stays in the last column; say so by forgetting it.
      x_ = x + 1 < g.width() ? x + 1 : -1;
    }
  }
  // A caret change alone still sends bytes.
  if (cells.empty() && !whole && caret == caret_) return {};
  out = "\x1b[?7l\x1b[?25l";
  if (whole) out += "\x1b[0m\x1b[2J";
  out += cells;
  if (caret) {
    MoveTo(out, caret->first, caret->second);
    out += "\x1b[?25h";
  }
  caret_ = caret;
  shown_ = g;
  return out;
}

}  // namespace host
