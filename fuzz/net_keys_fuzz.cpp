// The key decoder of the network front over any bytes: fed whole or byte by byte it gives
// the same inputs, in either character set, and each input drives a dialog through the
// screen's decision without fault.
//   input: byte 0 picks the character set (even: UTF-8), then the caller's bytes
#include "fuzz/support/fuzz_support.h"
#include "host/net/key_decoder.h"

namespace {

std::vector<host::NetInput> Decode(fuzz::Bytes bytes, host::TerminalEncoding e, bool bytewise) {
  host::KeyDecoder d(e);
  std::vector<host::NetInput> out;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (bytewise)
    for (char c : text) d.Feed(std::string_view(&c, 1), out);
  else
    d.Feed(text, out);
  d.Flush(out);
  fuzz::Check(!d.pending(), "nothing waits after a flush");
  return out;
}

bool Same(const host::NetInput& a, const host::NetInput& b) {
  if (a.index() != b.index()) return false;
  if (const auto* t = std::get_if<host::InputEvent>(&a)) {
    const auto& u = std::get<host::InputEvent>(b);
    return t->kind == u.kind && t->key.key == u.key.key && t->key.ch == u.key.ch;
  }
  return std::get<host::CursorReport>(a) == std::get<host::CursorReport>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto e = data[0] % 2 == 0 ? host::TerminalEncoding::kUtf8 : host::TerminalEncoding::kCp437;
  const fuzz::Bytes bytes(data + 1, size - 1);
  const auto whole = Decode(bytes, e, false);
  const auto single = Decode(bytes, e, true);
  fuzz::Check(whole.size() == single.size(), "byte by byte gives as many inputs");
  for (std::size_t i = 0; i < whole.size() && i < single.size(); ++i)
    fuzz::Check(Same(whole[i], single[i]), "byte by byte gives the same inputs");
  fuzz::Check(whole.size() <= bytes.size() + 1, "never more inputs than bytes");
  host::Dialog dialog;
  for (const auto& in : whole)
    if (const auto* t = std::get_if<host::InputEvent>(&in);
        t && t->kind == host::InputEvent::Kind::kKey)
      host::DecideKey(dialog, t->key);
  return 0;
}
