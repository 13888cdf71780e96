// The host's dialog-template reader over arbitrary bytes, both layouts.
#include "fuzz/support/fuzz_support.h"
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
  }
  return 0;
}
