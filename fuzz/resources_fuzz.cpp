// Resource readers over arbitrary bytes: a .res file, and a module file (ELF .rsrc, PE
// resource directory, NE resource table) from bytes and from a file; each dialog found is
// handed to the host's template reader as well.
#include "fuzz/support/fuzz_support.h"
#include "host/dialog/dialog_template.h"
#include "platform/resources.h"

namespace {

void ParseDialogs(const std::vector<platform::Resource>& resources) {
  for (const platform::Resource& r : resources) {
    if (r.type == platform::ResourceId::Number(platform::kResourceTypeDialog)) {
      (void)host::ParseDialogTemplate(r.data);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Bytes bytes(data, size);
  if (auto res = platform::ParseResFile(bytes)) ParseDialogs(*res);

  const auto module = platform::ParseModuleResources(bytes);
  if (module) ParseDialogs(*module);
  // Reading the module from a file must give what its bytes give.
  const std::string path = fuzz::Scratch::Get().Write("module.bin", bytes);
  const auto fromFile = platform::ReadModuleResources(path.c_str());
  fuzz::Check(fromFile == module, "a file gives what its bytes give");
  return 0;
}
