// The network front's one seam with the drawing pipeline: a caller's screen as the grid the
// terminal front draws (the dialog laid out to the caller's size over the dimmed dialog
// behind it, the status line at the bottom), and the boxes the front shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dialog_model.h"
#include "host/dialog_render.h"
#include "host/session.h"

namespace plughost {

struct NetScreen {
  host::Grid grid;
  std::optional<std::pair<int, int>> caret;  // x, y
};

// d and backdrop are laid out for w x h as they are drawn. status: UTF-8.
NetScreen ComposeScreen(host::Dialog* d, host::Dialog* backdrop, const std::string& status, int w,
                        int h);
host::Dialog MessageBoxFor(const host::MessageRequest& m, int screenW);
// A preview's lines (UTF-8) in a box that only shows them.
host::Dialog PreviewBox(const std::vector<std::string>& lines, std::uint32_t fileId, int screenW);

}  // namespace plughost
