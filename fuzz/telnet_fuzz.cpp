// The telnet state machine over any bytes from a caller: fed whole, split at every position
// (short inputs) or at a spread of positions, and byte by byte, it gives the same events in
// the same order and the same answers; the answers are only ever whole commands, the data
// never holds more bytes than came, and a run of data is one event.
//   input: the caller's bytes
#include "fuzz/support/fuzz_support.h"
#include "host/net/telnet.h"

namespace {

host::TelnetInput Fed(fuzz::Bytes input, std::size_t cut) {
  host::TelnetParser p;
  p.Offer();
  host::TelnetInput in;
  p.Feed(input.first(cut), in);
  p.Feed(input.subspan(cut), in);
  return in;
}

// Every answer is IAC verb option or a whole subnegotiation request.
bool WholeCommands(const std::vector<std::uint8_t>& reply) {
  for (std::size_t i = 0; i < reply.size();) {
    if (reply.size() - i < 3 || reply[i] != host::telnet::kIac) return false;
    if (reply[i + 1] != host::telnet::kSb) {
      i += 3;
      continue;
    }
    std::size_t j = i + 2;
    while (j + 1 < reply.size() &&
           !(reply[j] == host::telnet::kIac && reply[j + 1] == host::telnet::kSe))
      ++j;
    if (j + 1 >= reply.size()) return false;
    i = j + 2;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Bytes input(data, size);
  const host::TelnetInput whole = Fed(input, size);
  std::size_t dataBytes = 0;
  for (std::size_t i = 0; i < whole.events.size(); ++i) {
    const host::TelnetEvent& e = whole.events[i];
    if (e.kind == host::TelnetEvent::Kind::kData) {
      dataBytes += e.text.size();
      fuzz::Check(!e.text.empty(), "a data event holds data");
      fuzz::Check(i == 0 || whole.events[i - 1].kind != host::TelnetEvent::Kind::kData,
                  "data that follows data joins its event");
    }
    fuzz::Check(e.text.size() + e.value.size() <= host::telnet::kMaxSubnegotiation ||
                    e.kind == host::TelnetEvent::Kind::kData,
                "what a subnegotiation tells fits its bound");
  }
  fuzz::Check(dataBytes <= size, "data never grows");
  fuzz::Check(WholeCommands(whole.reply), "answers are whole commands");
  const std::size_t step = size <= 256 ? 1 : size / 97 + 1;
  for (std::size_t cut = 0; cut <= size; cut += step)
    fuzz::Check(Fed(input, cut) == whole, "a split read gives what the whole read gives");
  host::TelnetParser bytewise;
  bytewise.Offer();
  host::TelnetInput in;
  for (std::size_t i = 0; i < size; ++i) bytewise.Feed(input.subspan(i, 1), in);
  fuzz::Check(in == whole, "byte by byte gives what the whole read gives");
  return 0;
}
