// Profile files are outside input: any bytes, looked up and listed at any buffer size, read
// from bytes and from a file.
//   input: query #LVX# file bytes
//   query: buffer size (1 byte, 0 included), mode (1 byte: 0 a key, 1 the keys of a section,
//          2 the sections), then section, key and default as NUL-ended texts
// Without a marker the whole input is the file, looked up with a fixed query.
#include <cstring>
#include <memory>

#include "fuzz/support/fuzz_support.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts({data, size}, 2);
  if (parts[1].empty() && !parts[0].empty()) std::swap(parts[0], parts[1]);
  fuzz::OptionReader query(parts[0]);
  const std::size_t bufferSize = query.U8();
  const int mode = query.U8() % 3;
  const std::string section = query.AtEnd() ? "Lorvex for File" : query.Text(300);
  const std::string key = query.AtEnd() ? "ProgDir" : query.Text(300);
  const std::string defaultValue = query.Text(300);
  const char* sectionArg = mode == 2 ? nullptr : section.c_str();
  const char* keyArg = mode == 0 ? key.c_str() : nullptr;

  // Exactly bufferSize bytes (one untouched byte for size 0), so any write past it is caught.
  const std::size_t allocated = bufferSize == 0 ? 1 : bufferSize;
  const std::string_view file(reinterpret_cast<const char*>(parts[1].data()), parts[1].size());
  const std::unique_ptr<char[]> fromBytes(new char[allocated]);
  fromBytes[0] = '\x5A';
  const std::size_t n = platform::ProfileStringFromBytes(
      file, sectionArg, keyArg, defaultValue.c_str(), fromBytes.get(), bufferSize);
  if (bufferSize == 0) {
    fuzz::Check(n == 0 && fromBytes[0] == '\x5A', "a buffer of size 0 is not written");
    return 0;
  }
  fuzz::Check(n < bufferSize, "the count leaves room for the NUL");
  fuzz::Check(fromBytes[n] == '\0', "the text ends with a NUL at the count");

  // The same through a file: reading it must not change the answer.
  const std::string path = fuzz::Scratch::Get().Write("profile.ini", parts[1]);
  const std::unique_ptr<char[]> fromFile(new char[bufferSize]);
  const std::size_t m = platform::GetPrivateProfileString(sectionArg, keyArg, defaultValue.c_str(),
                                                          fromFile.get(), bufferSize, path.c_str());
  fuzz::Check(m == n && std::memcmp(fromFile.get(), fromBytes.get(), n + 1) == 0,
              "a file gives what its bytes give");

  const std::string text = platform::DecodeProfileText(file);
  (void)platform::FindProfileValue(text, section, key);
  return 0;
}
