// Profile files are outside input: any bytes, looked up and listed at any buffer size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the buffer size and the query, the rest is the file.
  const std::size_t bufferSize = data[0] % 40;
  const char* sections[] = {"S", "", nullptr};
  const char* keys[] = {"k", "", nullptr};
  const char* section = sections[(data[0] >> 6) % 3];
  const char* key = keys[(data[0] >> 4) % 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  char buffer[40];
  std::memset(buffer, 0xCC, sizeof buffer);
  const std::size_t n =
      platform::ProfileStringFromBytes(bytes, section, key, "D", buffer, bufferSize);
  if (bufferSize == 0 ? n != 0 : (n >= bufferSize || buffer[n] != '\0')) std::abort();
  for (std::size_t i = bufferSize; i < sizeof buffer; ++i) {
    if (static_cast<unsigned char>(buffer[i]) != 0xCC) std::abort();
  }
  return 0;
}
