/*
 * Works out what drawing and input need to know of a dialog's controls: a button's face and place,
 * the next control to focus, the part of a list or edit box in view. Answers are computed afresh
 * from the live values and the cells set by the layout. Only adding to a list and selecting in it
 * change a control, and selecting also moves the list's first shown line through TopShowing.
 */
#include "host/dialog/dialog_model.h"

#include <algorithm>

#include "platform/ansi.h"

namespace host {

bool Control::Focusable() const {
  if (!visible || !enabled) return false;
  return kind == ControlKind::kPushButton || kind == ControlKind::kCheckBox ||
         kind == ControlKind::kEdit || kind == ControlKind::kListBox;
}

std::string Control::Face() const {
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Of a doubled mark the second is kept, so "A&&B" shows "A&B"; a single mark at the very end
    // stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // mnemonic marks are not shown
    t.push_back(text[i]);
  }
  if (t.empty() && className == "BORBTN") {
    if (id == 1) return "OK";
    if (id == 2) return "Cancel";
    if (id == 998) return "Help";
  }
  return t;
}

std::string Control::FaceText() const {
  std::string face = "[ " + Face() + " ]";
  if (static_cast<int>(face.size()) > cell.w) face = "[" + Face() + "]";
  return face;
}

CellRect Control::FaceRect() const {
  int len = static_cast<int>(FaceText().size());
  // The halving picks the upper of two middle rows: a button 2 cells high shows its face on the
  // first.
  return {cell.x + (cell.w - len) / 2 + faceShift, cell.y + (cell.h - 1) / 2, len, 1};
}

Control* Dialog::Find(std::int32_t id) {
  for (auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

const Control* Dialog::Find(std::int32_t id) const {
  for (const auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

int NextFocus(const Dialog& d, int from, int step) {
  const int n = static_cast<int>(d.controls.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    // The second modulo lifts a negative remainder: of 5 controls, stepping -1 from 0 gives -1,
    // then 4.
    i = ((i + step) % n + n) % n;
    if (d.controls[static_cast<std::size_t>(i)].Focusable()) return i;
  }
  return from;
}

unsigned char TypedChar(const Control& c, unsigned char ch) {
  if (c.lowercase) return platform::ToLowerAnsi(ch);
  if (c.uppercase) return platform::ToUpperAnsi(ch);
  return ch;
}

int ListRows(const Control& c) { return std::max(1, c.cell.h >= 3 ? c.cell.h - 2 : c.cell.h); }

int TopShowing(const Control& c, int selection) {
  if (c.cell.h <= 0) return c.top;  // not laid out yet: the layout scrolls it
  const int rows = ListRows(c);
  int top = c.top;
  if (selection >= 0) {
    if (selection < top) top = selection;
    // With 4 rows, top 0 and selection 6, top becomes 3 and the selection is the last line shown.
    if (selection >= top + rows) top = selection - rows + 1;
  }
  const int maxTop = std::max(0, static_cast<int>(c.items.size()) - rows);
  return std::clamp(top, 0, maxTop);
}

void AddListItem(Control& c, std::string item) {
  if (c.sorted) {
    // The upper bound puts an item after its equals; the items must already be in this order.
    auto at = std::upper_bound(c.items.begin(), c.items.end(), item,
                               [](const std::string& a, const std::string& b) {
                                 return platform::CompareTextNoCase(a.c_str(), b.c_str()) < 0;
                               });
    c.items.insert(at, std::move(item));
  } else {
    c.items.push_back(std::move(item));
  }
}

void SetListSelection(Control& c, int index) {
  c.selection = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
  c.top = TopShowing(c, c.selection);
}

std::size_t FirstShown(const Control& c) {
  if (!c.caretMoved) return 0;
  const std::size_t caret = std::min(c.caret, c.text.size());
  const std::size_t width = static_cast<std::size_t>(std::max(1, c.cell.w));
  // Keeps the caret in the last cell: caret 12 in 10 cells starts at 3.
  return caret >= width ? caret - width + 1 : 0;
}

std::vector<std::string> WrapLine(std::string_view line, int width) {
  std::vector<std::string> out;
  if (width <= 0) return out;
  const std::size_t w = static_cast<std::size_t>(width);
  std::string_view rest = line;
  if (rest.empty()) return {std::string()};
  while (!rest.empty()) {
    if (rest.size() <= w) {
      out.emplace_back(rest);
      break;
    }
    // The search includes position w, so a word of exactly w characters followed by a space stays
    // whole.
    std::size_t cut = rest.rfind(' ', w);
    if (cut == std::string_view::npos || cut == 0) {
      out.emplace_back(rest.substr(0, w));
      rest.remove_prefix(w);
    } else {
      out.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut + 1);
    }
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return out;
}

std::string ExpandTabs(std::string_view text, int stop) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      // Writes at least one space, so a tab already on a stop moves to the next; `stop` must not
      // be 0.
      do out.push_back(' ');
      while (out.size() % static_cast<std::size_t>(stop) != 0);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace host
