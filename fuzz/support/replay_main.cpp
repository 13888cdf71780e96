// Runs a fuzz target over files, without libFuzzer: the regression inputs and seeds of a
// target become an ordinary test in every build, the sanitizer build included.
//   replay_<target> FILE_OR_FOLDER...
// Each input is copied into a buffer of exactly its size, so a read past it is caught.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void RunFile(const std::string& path, int& count) {
  const std::vector<std::uint8_t> bytes = fuzz::ReadWholeFile(path);
  const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  LLVMFuzzerTestOneInput(exact.get(), bytes.size());
  ++count;
}

void Run(const std::string& path, int& count) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;  // a folder not generated yet has no inputs
  if (!S_ISDIR(st.st_mode)) {
    RunFile(path, count);
    return;
  }
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) Run(path + "/" + name, count);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) Run(argv[i], count);
  std::printf("%d inputs ran\n", count);
  // No input at all means the seeds were not generated: nothing was tested.
  return count > 0 ? 0 : 1;
}
