// The host's dialog-template reader over arbitrary bytes, both layouts; what it reads is
// classified, laid out at full size and squeezed, drawn, and given a few keys and a click.
#include <algorithm>

#include "fuzz/support/fuzz_support.h"
#include "tools/common/dialog_model.h"
#include "tools/common/dialog_render.h"
#include "tools/common/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tools::DialogTemplateResult result = tools::ParseDialogTemplate({data, size});
  fuzz::Check(result.dialog.has_value() != !result.error.empty(),
              "either a dialog or an error text");
  if (result.dialog) {
    (void)tools::Utf8FromUtf16(result.dialog->caption);
    for (const tools::DialogItem& item : result.dialog->items) {
      (void)item.ClassName();
      (void)tools::Utf8FromUtf16(item.title.name);
    }
    tools::Dialog d = tools::DialogFromTemplate(*result.dialog, 100);
    for (auto& c : d.controls)
      if (c.kind == tools::ControlKind::kListBox) tools::AddListItem(c, "line\twith\ttabs");
    for (auto [w, h] : {std::pair{0, 0}, std::pair{80, 25}, std::pair{3, 3}}) {
      tools::LayoutDialog(d, w, h, w == 0);
      fuzz::Check(d.frame.w <= std::max(w, tools::kMaxNaturalWidth + 2),
                  "the window stays bounded");
      tools::Grid g(std::max(w, d.frame.w), std::max(h, d.frame.h));
      tools::RenderDialog(d, g, true);
      tools::HandleKey(d, {tools::Key::kTab, 0});
      tools::HandleKey(d, {tools::Key::kChar, 'x'});
      tools::HandleKey(d, {tools::Key::kRight, 0});
      tools::HandleMouse(d, {tools::MouseEvent::Kind::kPress, d.frame.x + 2, d.frame.y + 2});
    }
  }
  return 0;
}
