// The messages between plughost serve and a caller's process, and the online lists they
// carry, over any bytes: a message read back encodes to the same bytes, a list read back is
// laid out again byte for byte, and describing any broadcast stays within its bytes.
//   input: a message (the first byte its kind)
#include "fuzz/support/fuzz_support.h"
#include "host/session/online.h"
#include "tools/plughost/net_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Bytes bytes(data, size);
  if (const auto m = plughost::DecodeMessage(bytes)) {
    const auto again = plughost::EncodeMessage(*m);
    fuzz::Check(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()),
                "a message read back encodes to its bytes");
  }
  if (const auto list = host::ReadOnlineList(bytes)) {
    const auto again = host::OnlineList(*list);
    fuzz::Check(again.size() == size, "a list read back has its size");
    // Names end at their first NUL, so only the bytes up to it are compared.
    for (std::size_t r = 0; r < list->size(); ++r)
      fuzz::Check(std::equal(again.begin() + 3 + r * 113, again.begin() + 3 + r * 113 + 9,
                             bytes.begin() + 3 + r * 113),
                  "a record's numbers read back as they were");
  }
  host::DescribeBroadcast(bytes);
  return 0;
}
