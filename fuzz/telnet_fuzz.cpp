// The telnet state machine over any bytes from a caller: fed whole, split at every position
// (short inputs) or at a spread of positions, and byte by byte, it gives the same data,
// reports and answers; the answers are only ever whole commands, and the data never holds
// more bytes than came.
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
  fuzz::Check(whole.data.size() <= size, "data never grows");
  fuzz::Check(WholeCommands(whole.reply), "answers are whole commands");
  for (const auto& t : whole.terminalTypes)
    fuzz::Check(t.size() <= host::telnet::kMaxSubnegotiation, "a type fits its bound");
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
