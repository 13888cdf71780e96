// Dialog templates from outside: read, classified, laid out and drawn at several sizes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/common/dialog_model.h"
#include "tools/common/dialog_render.h"
#include "tools/common/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto t = tools::ParseDialogTemplate(std::span<const std::uint8_t>(data, size));
  if (!t.dialog) return 0;
  tools::Dialog d = tools::DialogFromTemplate(*t.dialog, 100);
  for (auto& c : d.controls)
    if (c.kind == tools::ControlKind::kListBox) tools::AddListItem(c, "line\twith\ttabs");
  for (auto [w, h] : {std::pair{0, 0}, std::pair{80, 25}, std::pair{3, 3}}) {
    tools::LayoutDialog(d, w, h, w == 0);
    tools::Grid g(std::max(w, d.frame.w), std::max(h, d.frame.h));
    tools::RenderDialog(d, g, true);
    tools::HandleKey(d, {tools::Key::kTab, 0});
    tools::HandleKey(d, {tools::Key::kChar, 'x'});
    tools::HandleMouse(d, {tools::MouseEvent::Kind::kPress, d.frame.x + 2, d.frame.y + 2});
  }
  return 0;
}
