/*
 * Builds a caller's whole screen as a grid and makes the boxes shown on it. ComposeScreen paints
 * in layers, from background to backdrop, dialog and status line, so each later layer covers the
 * earlier ones.
 */
#include "tools/plughost/net_screen.h"

#include <algorithm>

#include "host/dialog_layout.h"
#include "host/message_box.h"
#include "platform/text_codec.h"

namespace plughost {

NetScreen ComposeScreen(host::Dialog* d, host::Dialog* backdrop, const std::string& status, int w,
                        int h) {
  host::Grid g(w, h);
  g.Fill(0, 0, w, h, U' ', host::Attr::kScreen);
  // The backdrop shows only behind a message box or when there is no dialog; any other dialog
  // stands alone.
  if (backdrop && (!d || d->messageBox)) {
    host::LayoutDialog(*backdrop, w, h, false);
    host::RenderDialog(*backdrop, g, false);
  }
  if (d) {
    host::LayoutDialog(*d, w, h, false);
    host::RenderDialog(*d, g, true);
  }
  g.Fill(0, h - 1, w, 1, U' ', host::Attr::kStatus);
  g.Text(0, h - 1, platform::Cp1252FromUtf8(" " + status), host::Attr::kStatus, w);
  std::optional<std::pair<int, int>> caret = d ? host::CaretPosition(*d) : std::nullopt;
  return {std::move(g), caret};
}

host::Dialog MessageBoxFor(const host::MessageRequest& m, int screenW) {
  // Kept between 30 and 70 columns: a screen of 80 gives 70, one of 60 gives 54.
  return host::MessageBoxDialog(m.text, m.caption, m.style,
                                std::max(30, std::min(screenW - 6, 70)));
}

host::Dialog PreviewBox(const std::vector<std::string>& lines, std::uint32_t fileId, int screenW) {
  std::string text;
  for (const auto& l : lines) text += platform::Cp1252FromUtf8(l) + "\r";
  // Has no upper limit, so preview lines get the room there is: 74 columns on a screen of 80.
  return host::MessageBoxDialog(text, "Preview of file " + std::to_string(fileId), 0x40,
                                std::max(30, screenW - 6));
}

}  // namespace plughost
