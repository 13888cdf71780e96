// system.hgd: LoadSystemDefaults over arbitrary bytes (any length) with arbitrary keys.
//   input: keys (count byte, NUL-ended texts) #LVX# system.hgd
// Checked: each default is the access value of its field when the field lies wholly in the
// file, else 0; the file is closed again.
#include <cstring>

#include "filedb/access.h"
#include "filedb/records.h"
#include "fuzz/support/object_setup.h"
#include "support/fake_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 2);
  fuzz::OptionReader r(parts[0]);
  std::vector<std::string> keys;
  const unsigned keyCount = r.U8() % 9;
  for (unsigned i = 0; i < keyCount; ++i) keys.push_back(r.Text(40));
  const fuzz::Bytes file = parts[1];
  fuzz::Scratch::Get().Write("system.hgd", file);

  FakeHost host;
  LorvexFile object(7);
  fuzz::PointAtScratch(object);
  fuzz::SetKeys(object, keys);
  const int descriptors = fuzz::OpenDescriptors();
  object.LoadSystemDefaults();
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "the file is closed");

  using filedb::Expression;
  const auto expected = [&](Expression e) -> std::int16_t {
    const auto at = static_cast<std::size_t>(filedb::SystemFieldOffset(e));
    const auto width = static_cast<std::size_t>(filedb::kSystemFieldSize);
    if (file.size() < at + width) return 0;
    char text[filedb::kSystemFieldSize + 1] = {};
    std::memcpy(text, file.data() + at, width);
    return object.EvaluateAccess(text);
  };
  fuzz::Check(object.defaultAccessDownload == expected(Expression::kDownload) &&
                  object.defaultAccessList == expected(Expression::kList) &&
                  object.defaultAccessListNew == expected(Expression::kListNew) &&
                  object.defaultAccessDownloadNew == expected(Expression::kDownloadNew),
              "each default is its field's access value, or 0 without the field");
  return 0;
}
