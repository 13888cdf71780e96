// The settings of one use: LoadSettings over arbitrary VINTREL.INI and ZOVUD.INI files and
// arbitrary host answers (work directory, keys, key count).
//   input: host answers #LVX# VINTREL.INI #LVX# ZOVUD.INI
//   host answers: key count (2 bytes, signed), work directory (NUL-ended, at most 200), then
//   keys (NUL-ended, at most 60, each at most 300 characters)
// Checked: every text field ends within its bytes; the key count stays within the slots
// and each counted key lies inside the pool; the banned ids fill the slots from the first,
// so no empty slot comes before an id; the profiles are closed again.
#include <cstdlib>
#include <cstring>

#include "fuzz/support/object_setup.h"
#include "support/fake_host.h"

namespace {

template <std::size_t N>
bool Ends(const char (&field)[N]) {
  return std::memchr(field, 0, N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 3);
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  static const bool windir = [&] {
    const std::string folder = scratch.Path("");
    return setenv("LORVEXF_WINDIR", folder.c_str(), 1) == 0;
  }();
  fuzz::Check(windir, "the profile folder is set");
  scratch.Write("VINTREL.INI", parts[1]);
  scratch.Write("ZOVUD.INI", parts[2]);

  fuzz::OptionReader r(parts[0]);
  FakeHost host;
  host.userKeyCount = static_cast<std::int16_t>(r.U16());
  host.workDirectory = r.Text(200);
  for (int i = 0; i < 60 && !r.AtEnd(); ++i) host.userKeys.push_back(r.Text(300));

  LorvexFile object(7);
  const int descriptors = fuzz::OpenDescriptors();
  object.LoadSettings();
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "the profiles are closed");

  fuzz::Check(Ends(object.progDir) && Ends(object.dataDir) && Ends(object.fileDbPath) &&
                  Ends(object.libraryDbPath) && Ends(object.confDbPath) &&
                  Ends(object.systemDbPath) && Ends(object.resultPath) && Ends(object.queuePath) &&
                  Ends(object.searchHelpPath) && Ends(object.resultsHelpPath),
              "every path ends within its field");
  fuzz::Check(object.userKeyCount >= 0 && object.userKeyCount <= kUserKeySlots,
              "the key count stays within the slots");
  const char* pool = object.userKeyPool;
  for (int i = 0; i < kUserKeySlots; ++i) {
    const char* key = object.userKeys[i];
    fuzz::Check(
        key >= pool && key < pool + sizeof object.userKeyPool &&
            std::memchr(key, 0, static_cast<std::size_t>(pool + sizeof object.userKeyPool - key)) !=
                nullptr,
        "every key slot names a text inside the pool");
  }
  bool emptySeen = false;
  for (std::int32_t id : object.bannedLibraries) {
    fuzz::Check(!emptySeen || id == kNoLibrary, "no empty slot comes before a banned id");
    emptySeen = emptySeen || id == kNoLibrary;
  }
  return 0;
}
