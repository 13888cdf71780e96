// Reading archives within the budget (bench/README.md, "Archives"): the archive bomb of 20
// members of 1 GiB of zeros (a .tar.bz2 of a few dozen KB, tests/support/archive_maker.h) as
// the preview lists it and as hgd build looks for its FILE_ID.DIZ, and, for the cost of
// feeding libarchive in small pieces, the same two over ordinary archives: a .tar.gz and a
// .tar.bz2 of 64 MiB of text and a zip of 2,000 members.
//   build/archive_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/files/archive_listing.h"
#include "support/archive_maker.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_archive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Found, whatever the form of the result (a listing or a description, or nothing).
template <typename Result>
bool Found(const Result& r) {
  if constexpr (requires { r.lines; }) {
    return r.lines.has_value();
  } else if constexpr (requires { r.bytes; }) {
    return r.bytes.has_value();
  } else {
    return r.has_value();
  }
}

// Lines of words, about three to one under gzip.
std::string Text(std::size_t size) {
  static const char* const kWords[] = {"file", "area", "zip",     "caller", "node",   "sysop",
                                       "door", "game", "utility", "text",   "upload", "new"};
  std::string out;
  std::uint32_t x = 2463534242u;
  while (out.size() < size) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    out += kWords[x % 12];
    out += (x >> 8) % 9 == 0 ? "\r\n" : " ";
    if ((x >> 12) % 7 == 0) out += std::to_string(x % 100000);
  }
  out.resize(size);
  return out;
}

struct Archives {
  testutil::TempDir dir{"archive-bench"};
  std::string bomb, tgz, tbz, zip;

  Archives() {
    bomb = Put("bomb.tar.bz2",
               support::MakeBzip2Bomb(20, std::uint64_t{1} << 30, "Twenty gigabytes of zeros\r\n"));
    std::vector<support::ArchiveMember> text;
    for (int i = 0; i < 64; ++i) text.push_back({"PART" + std::to_string(i), Text(1 << 20), 0});
    text.push_back({"FILE_ID.DIZ", "Text\r\n", 0});
    tgz = Put("text.tar.gz", support::MakeArchive(text, "ustar", "gzip"));
    tbz = Put("text.tar.bz2", support::MakeArchive(text, "ustar", "bzip2"));
    std::vector<support::ArchiveMember> many;
    for (int i = 0; i < 2000; ++i) many.push_back({"M" + std::to_string(i), Text(1000), 0});
    many.push_back({"FILE_ID.DIZ", "Many\r\n", 0});
    zip = Put("many.zip", support::MakeArchive(many, "zip"));
  }

  std::string Put(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir.File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return dir.File(name);
  }
};

Archives& Files() {
  static Archives archives;
  return archives;
}

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The preview's listing, from the file's bytes in memory; `found` counts the listings made
// (the bomb's: none within the budget).
void Listing(benchmark::State& state, const std::string Archives::*which) {
  const Bytes bytes = Read(Files().*which);
  state.counters["archive_bytes"] = static_cast<double>(bytes.size());
  double found = 0;
  for (auto _ : state) found += Found(host::ArchiveListing(bytes)) ? 1 : 0;
  state.counters["found"] = found;
}

// hgd build's look for FILE_ID.DIZ, from the file.
void Description(benchmark::State& state, const std::string Archives::*which) {
  const std::string path = Files().*which;
  double found = 0;
  for (auto _ : state) found += Found(hgd::ArchiveDescriptionFile(path)) ? 1 : 0;
  state.counters["found"] = found;
}

BENCHMARK_CAPTURE(Listing, bomb, &Archives::bomb)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(Description, bomb, &Archives::bomb)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(Listing, tar_gz_64MiB, &Archives::tgz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Description, tar_gz_64MiB, &Archives::tgz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Listing, tar_bz2_64MiB, &Archives::tbz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Listing, zip_2000_members, &Archives::zip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Description, zip_2000_members, &Archives::zip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
