// The host's dialog-template reader over arbitrary bytes, both layouts; what it reads is
// classified, laid out at full size and squeezed, drawn, and given a few keys and a click.
#include <algorithm>

#include "fuzz/support/fuzz_support.h"
#include "host/dialog/dialog_from_template.h"
#include "host/dialog/dialog_input.h"
#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_render.h"
#include "host/dialog/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const host::DialogTemplateResult result = host::ParseDialogTemplate({data, size});
  fuzz::Check(result.ok() != !result.reason().empty(), "either a dialog or an error text");
  if (result) {
    (void)host::Utf8FromUtf16(result->caption);
    for (const host::DialogItem& item : result->items) {
      (void)item.ClassName();
      (void)host::Utf8FromUtf16(item.title.name);
    }
    host::Dialog d = host::DialogFromTemplate(*result, 100);
    for (auto& c : d.controls)
      if (c.kind == host::ControlKind::kListBox) host::AddListItem(c, "line\twith\ttabs");
    for (auto [w, h] : {std::pair{0, 0}, std::pair{80, 25}, std::pair{3, 3}}) {
      host::LayoutDialog(d, w, h, w == 0);
      fuzz::Check(d.frame.w <= std::max(w, host::kMaxNaturalWidth + 2), "the window stays bounded");
      host::Grid g(std::max(w, d.frame.w), std::max(h, d.frame.h));
      host::RenderDialog(d, g, true);
      host::HandleKey(d, {host::Key::kTab, 0});
      host::HandleKey(d, {host::Key::kChar, 'x'});
      host::HandleKey(d, {host::Key::kRight, 0});
      host::HandleMouse(d, {host::MouseEvent::Kind::kPress, d.frame.x + 2, d.frame.y + 2});
    }
  }
  return 0;
}
