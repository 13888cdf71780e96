// A caller's screen kept up to date over a byte stream: each update sends only the cells
// that changed since the last one (ANSI cursor moves between them, colours only where they
// change), in the terminal's character set. Line wrapping is off while drawing (CSI ?7l), so
// writing the screen's last cell never scrolls it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "host/dialog/dialog_render.h"
#include "host/net/terminal_encoding.h"

namespace host {

// The ANSI colours and brightness of a cell attribute: "\x1b[0;...m".
std::string AnsiStyle(Attr a);

class ScreenEncoder {
 public:
  explicit ScreenEncoder(TerminalEncoding e) : encoding_(e) {}

  // The bytes that turn what the caller shows into g, with the cursor at caret (x, y) or
  // hidden; empty when nothing changed.
  std::string Update(const Grid& g, std::optional<std::pair<int, int>> caret);
  // The caller's screen is no longer known (other text was written, the encoding changed):
  // the next update clears it and draws every cell.
  void Forget() { shown_.reset(); }
  void SetEncoding(TerminalEncoding e) {
    encoding_ = e;
    Forget();
  }
  TerminalEncoding encoding() const { return encoding_; }

 private:
  void MoveTo(std::string& out, int x, int y);

  TerminalEncoding encoding_;
  std::optional<Grid> shown_;
  std::optional<std::pair<int, int>> caret_;
  int x_ = -1, y_ = -1;  // the cursor while drawing; -1: not known
  std::optional<Attr> attr_;
};

}  // namespace host
