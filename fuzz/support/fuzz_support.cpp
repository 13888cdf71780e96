// Shared pieces of the fuzz targets.
#include "fuzz/support/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fuzz {

namespace {

// Where the first marker in input starts, or input.size(). memchr finds the candidates: a
// byte-wise search runs under the fuzzer's comparison tracing and was a tenth of some
// targets' time.
std::size_t FindMarker(Bytes input) {
  std::size_t at = 0;
  // The subtraction cannot wrap: at is a hit's index or one past it, so it never exceeds
  // input.size().
  while (input.size() - at >= kPartMarker.size()) {
    const void* hit = std::memchr(input.data() + at, kPartMarker[0], input.size() - at);
    if (hit == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - input.data());
    if (input.size() - at < kPartMarker.size()) break;
    if (std::memcmp(input.data() + at, kPartMarker.data(), kPartMarker.size()) == 0) return at;
    // Moves on by one byte, not a marker's length, so a marker that begins inside a failed
    // candidate is still found.
    ++at;
  }
  return input.size();
}

}  // namespace

// For maxParts of 1 or more the result has exactly maxParts entries, so targets may index them
// unchecked. The last split part keeps any further markers as data; with maxParts 3 and one
// marker, the third part is empty.
std::vector<Bytes> SplitParts(Bytes input, std::size_t maxParts) {
  std::vector<Bytes> parts;
  while (parts.size() + 1 < maxParts) {
    const std::size_t length = FindMarker(input);
    if (length == input.size()) break;
    parts.push_back(input.first(length));
    input = input.subspan(length + kPartMarker.size());
  }
  parts.push_back(input);
  while (parts.size() < maxParts) parts.push_back({});
  return parts;
}

// SplitParts undoes this only if no marker shows up earlier than the ones inserted here.
std::vector<std::uint8_t> JoinParts(const std::vector<std::vector<std::uint8_t>>& parts) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out.insert(out.end(), kPartMarker.begin(), kPartMarker.end());
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

Scratch& Scratch::Get() {
  // One instance serves the whole process, so files outlive a run; a target must rewrite or remove
  // each one it depends on.
  static Scratch scratch;
  return scratch;
}

Scratch::Scratch() : folder_(memory_.NewFolder()) {}

std::string Scratch::Path(std::string_view name) const {
  return name.empty() ? folder_ + "/" : folder_ + "/" + std::string(name);
}

std::string Scratch::Write(std::string_view name, Bytes bytes) {
  const std::string path = Path(name);
  if (!memory_.Put(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
    Fail("cannot write a scratch file");
  return path;
}

void Scratch::Remove(std::string_view name) { memory_.Remove(Path(name)); }

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  if (platform::BackendFor(path) != nullptr) {
    std::vector<std::uint8_t> bytes;
    Scratch::Get().Memory().Read(path, &bytes);
    return bytes;
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint32_t> QueueEntries(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> out;
  out.reserve(bytes.size() / 4);
  // A tail of one to three bytes is dropped: 10 bytes give two entries.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    // Low byte first. The top byte is widened before its shift, since 0x80 or more shifted by 24
    // would not fit an int.
    out.push_back(static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
                  static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  }
  return out;
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

std::string OptionReader::Text(std::size_t maxLength) {
  std::string text;
  while (!AtEnd()) {
    const std::uint8_t c = U8();
    if (c == 0) break;
    // Characters past maxLength are still consumed, so the next field starts after the NUL: with
    // maxLength 2, "abcd" reads as "ab".
    if (text.size() < maxLength) text.push_back(static_cast<char>(c));
  }
  return text;
}

}  // namespace fuzz
