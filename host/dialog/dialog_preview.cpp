/*
 * Shows lines of text in a scrollable window and turns keys and mouse events into scrolling or
 * closing. The frame is computed from the text and the screen size on each call, so input and
 * drawing agree only when given the same w and h. Scrolling passes through ScrollTo, which keeps
 * the top line in range and reports whether it moved. Drawing borrows the dialog renderer for an
 * empty window, then writes lines, marks and button over it.
 */
#include "host/dialog/dialog_preview.h"

#include <algorithm>

namespace host {
namespace {

constexpr int kWheelLines = 3;
constexpr int kChrome = 4;  // the border, the blank row and the button row
const std::string kOk = "[ OK ]";

int Longest(const Preview& p) {
  // The caption takes a blank on each side and DrawWindow leaves 4 cells of the top edge free of
  // it, hence 6.
  int n = static_cast<int>(p.title.size()) + 6;
  for (const auto& l : p.lines) n = std::max(n, static_cast<int>(l.size()) + 4);
  return n;
}

int MaxTop(const Preview& p, int w, int h) {
  return std::max(0, static_cast<int>(p.lines.size()) - PreviewRows(p, w, h));
}

PreviewResult ScrollTo(Preview& p, int top, int w, int h) {
  top = std::clamp(top, 0, MaxTop(p, w, h));
  // A key pressed at either end changes nothing after the clamp, so no scroll is reported.
  if (top == p.top) return PreviewResult::kNothing;
  p.top = top;
  return PreviewResult::kScrolled;
}

CellRect OkRect(const Preview& p, int w, int h) {
  const CellRect f = PreviewFrame(p, w, h);
  return {f.x + (f.w - static_cast<int>(kOk.size())) / 2, f.y + f.h - 2,
          static_cast<int>(kOk.size()), 1};
}

}  // namespace

CellRect PreviewFrame(const Preview& p, int w, int h) {
  // The inner max keeps the upper bound from falling below 12, which std::clamp requires; on a
  // narrower screen the grid drops the cells that stick out.
  const int fw = std::clamp(Longest(p), 12, std::max(12, w));
  // On 25 rows, 100 lines give a height of 24 and 20 lines shown; 10 lines give a height of 14.
  const int fh = std::clamp(static_cast<int>(p.lines.size()) + kChrome, kChrome + 1,
                            std::max(kChrome + 1, h - 1));
  return {std::max(0, (w - fw) / 2), std::max(0, (h - 1 - fh) / 2), fw, fh};
}

int PreviewRows(const Preview& p, int w, int h) {
  return std::max(1, PreviewFrame(p, w, h).h - kChrome);
}

PreviewResult PreviewKey(Preview& p, const KeyEvent& e, int w, int h) {
  // One line of the old page stays in view, except in a window of a single row, which must still
  // move.
  const int page = std::max(1, PreviewRows(p, w, h) - 1);
  switch (e.key) {
    case Key::kEscape:
    case Key::kEnter:
      return PreviewResult::kClosed;
    case Key::kChar:
      if (e.ch == ' ' || e.ch == 'q' || e.ch == 'Q') return PreviewResult::kClosed;
      return PreviewResult::kNothing;
    case Key::kUp:
      return ScrollTo(p, p.top - 1, w, h);
    case Key::kDown:
      return ScrollTo(p, p.top + 1, w, h);
    case Key::kPageUp:
      return ScrollTo(p, p.top - page, w, h);
    case Key::kPageDown:
      return ScrollTo(p, p.top + page, w, h);
    case Key::kHome:
      return ScrollTo(p, 0, w, h);
    case Key::kEnd:
      return ScrollTo(p, MaxTop(p, w, h), w, h);
    default:
      return PreviewResult::kNothing;
  }
}

PreviewResult PreviewMouse(Preview& p, const MouseEvent& e, int w, int h) {
  switch (e.kind) {
    case MouseEvent::Kind::kWheelUp:
      return ScrollTo(p, p.top - kWheelLines, w, h);
    case MouseEvent::Kind::kWheelDown:
      return ScrollTo(p, p.top + kWheelLines, w, h);
    case MouseEvent::Kind::kPress:
      // The same rectangle places the drawn button, so the click area matches what is seen.
      return OkRect(p, w, h).Contains(e.x, e.y) ? PreviewResult::kClosed : PreviewResult::kNothing;
  }
  return PreviewResult::kNothing;
}

void RenderPreview(const Preview& shown, Grid& g) {
  const int w = g.width(), h = g.height();
  Preview p = shown;  // scrolled on a larger screen, it shows its last lines on this one
  p.top = std::clamp(p.top, 0, MaxTop(p, w, h));
  const CellRect f = PreviewFrame(p, w, h);
  Dialog window;
  window.caption = p.title;
  window.messageBox = true;
  window.frame = f;
  window.clientW = f.w - 2;
  window.clientH = f.h - 2;
  RenderDialog(window, g, true);  // the border, the caption and a blank client area
  const int rows = PreviewRows(p, w, h);
  const int textW = f.w - 4;  // a blank column each side; the right one holds the marks
  const int total = static_cast<int>(p.lines.size());
  for (int j = 0; j < rows && p.top + j < total; ++j) {
    const std::string& line = p.lines[static_cast<std::size_t>(p.top + j)];
    const bool cut = static_cast<int>(line.size()) > textW;
    const int n = g.Text(f.x + 2, f.y + 1 + j, line.substr(0, cut ? textW - 1 : line.size()),
                         Attr::kText, textW);
    // Text returns the cells it advanced, so the mark follows the kept part: 90 characters in 76
    // cells become 75 and "…".
    if (cut) g.Put(f.x + 2 + n, f.y + 1 + j, U'…', Attr::kText);
  }
  if (p.top > 0) g.Put(f.x + f.w - 2, f.y + 1, U'▲', Attr::kScrollBar);
  if (p.top + rows < total) g.Put(f.x + f.w - 2, f.y + rows, U'▼', Attr::kScrollBar);
  if (total > rows) {
    const std::string where = " " + std::to_string(p.top + 1) + "-" +
                              std::to_string(std::min(total, p.top + rows)) + " of " +
                              std::to_string(total) + " ";
    // The position, such as " 1-20 of 100 ", lies on the bottom border and is left out where it
    // would crowd the corners.
    if (static_cast<int>(where.size()) + 4 < f.w)
      g.Text(f.x + f.w - 2 - static_cast<int>(where.size()), f.y + f.h - 1, where, Attr::kFrame,
             f.w);
  }
  const CellRect ok = OkRect(p, w, h);
  g.Text(ok.x, ok.y, kOk, Attr::kButtonFocus, ok.w);
}

}  // namespace host
