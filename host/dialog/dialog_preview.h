// The preview window, front-neutral: a file's preview in a window that fits the screen,
// scrolled by arrows, Page Up/Down, Home/End and the wheel, closed with Esc, Enter, Space
// or q (or a click on its OK); a mark in its right column shows that more lines follow.
#pragma once

#include <string>
#include <vector>

#include "host/dialog/dialog_input.h"
#include "host/dialog/dialog_render.h"

namespace host {

struct Preview {
  std::string title;               // code page 1252
  std::vector<std::string> lines;  // code page 1252
  int top = 0;                     // the first line shown
};

enum class PreviewResult { kNothing, kScrolled, kClosed };

// The window on a screen of w x h (its last row kept for the status line), centred.
CellRect PreviewFrame(const Preview& p, int w, int h);
// The lines the window shows at once.
int PreviewRows(const Preview& p, int w, int h);

PreviewResult PreviewKey(Preview& p, const KeyEvent& e, int w, int h);
PreviewResult PreviewMouse(Preview& p, const MouseEvent& e, int w, int h);
// Draws the window into a grid of the screen's size.
void RenderPreview(const Preview& p, Grid& g);

}  // namespace host
