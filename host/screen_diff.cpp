/*
 * Turns a Grid into the ANSI text that brings a terminal from the last screen sent to the new one.
 * Update compares cell by cell with shown_, while attr_, x_ and y_ follow the terminal's colours
 * and cursor, so that codes which would change nothing are left out. This holds as long as the
 * returned strings reach the terminal whole and in order.
 */
#include "host/screen_diff.h"

namespace host {
namespace {

// The order is that of the ANSI colour digits 0 to 7, which AnsiStyle adds to 30 and 40.
enum Color { kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite };

struct Look {
  Color fg, bg;
  bool bright;
};

// The same colours as the terminal front's.
Look LookOf(Attr a) {
  switch (a) {
    case Attr::kScreen:
      return {kWhite, kBlue, false};
    case Attr::kDialog:
    case Attr::kText:
    case Attr::kCheck:
      return {kBlack, kWhite, false};
    case Attr::kFrame:
    case Attr::kCaption:
      return {kBlue, kWhite, true};
    case Attr::kBox:
    case Attr::kScrollBar:
      return {kBlue, kWhite, false};
    case Attr::kInput:
      return {kBlack, kCyan, false};
    case Attr::kInputFocus:
    case Attr::kCheckFocus:
      return {kWhite, kBlack, false};
    case Attr::kSelected:
      return {kWhite, kBlue, false};
    case Attr::kSelectedFocus:
      return {kYellow, kBlue, true};
    case Attr::kButton:
      return {kBlack, kGreen, false};
    case Attr::kButtonDefault:
      return {kBlack, kGreen, true};
    case Attr::kButtonFocus:
      return {kYellow, kRed, true};
    case Attr::kStatus:
      return {kBlack, kCyan, false};
    case Attr::kInactive:
      return {kBlack, kWhite, true};  // dark grey: BBS terminals know no dim
  }
  return {kWhite, kBlack, false};
}

bool operator==(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

}  // namespace

std::string AnsiStyle(Attr a) {
  const Look l = LookOf(a);
  // The leading 0 clears a bright left by the style before; kButtonFocus gives ESC[0;1;33;41m.
  std::string s = "\x1b[0;";
  if (l.bright) s += "1;";
  s += std::to_string(30 + l.fg) + ";" + std::to_string(40 + l.bg) + "m";
  return s;
}

void ScreenEncoder::MoveTo(std::string& out, int x, int y) {
  if (x == x_ && y == y_) return;
  // From column 5 to 9 in one row this sends ESC[4C; a forgotten column (-1) takes the absolute
  // form, which counts from 1.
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
  // A first screen or a new size forgets colours and position, so the first cell sends both afresh
  // after the clear.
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
