// Benchmarks of hgd build from disk (bench/README.md, "hgd build"):
//   - a files.bbs listing of 100,000 files, every one of them on disk (names in capitals in
//     the listing, in lower case on disk, as DOS listings and Linux folders have them);
//   - scan = yes over a folder of 10,000 zip archives, each with a FILE_ID.DIZ;
// beside the floor for reading sizes and dates, `find DIR -type f -exec stat` over the same
// folder (and the same walk in this process: readdir + fstatat), and the archive reads
// alone. The table at the end gives listed files per second (aim: at least 50,000) and the
// scan against the floor plus the archive reads (aim: at most 3 x).
//   build/hgd_build_bench                 the full sizes, in build/bench-data/hgd
//   build/hgd_build_bench --smoke         1,000 files and 100 archives in a temporary folder
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/archive_maker.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_archive.h"
#include "tools/hgd/hgd_source.h"
#include "tools/hgd/hgd_writer.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  fs::path root;
  std::size_t listed = 100000;
  std::size_t archives = 10000;
  fs::path listedFolder() const { return root / "listed" / "files"; }
  fs::path archiveFolder() const { return root / "scan" / "zips"; }
};
Setup gSetup;
std::map<std::string, double> gSeconds;  // benchmark name -> real seconds per iteration

std::string Name(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%07zu.zip", i);
  return name;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The folders and manifests, made once (MODEL.txt names the sizes they were made for).
bool Prepare() {
  const std::string model =
      std::to_string(gSetup.listed) + " listed, " + std::to_string(gSetup.archives) + " zips\n";
  std::ifstream known(gSetup.root / "MODEL.txt");
  if (std::string line; std::getline(known, line) && line + "\n" == model) return true;
  fs::remove_all(gSetup.root);
  fs::create_directories(gSetup.listedFolder());
  fs::create_directories(gSetup.archiveFolder());
  std::string listing;
  for (std::size_t i = 0; i < gSetup.listed; ++i) {
    std::string upper = Name(i);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    listing += upper + "  A listed file number " + std::to_string(i) + "\r\n";
    WriteText(gSetup.listedFolder() / Name(i), std::string(i % 97, 'x'));
  }
  WriteText(gSetup.root / "listed" / "files.bbs", listing);
  WriteText(gSetup.root / "listed" / "bbs.ini",
            "[system]\n[drives]\nC = .\n[conference 1]\n[library 1]\nconference = 1\n"
            "path = C:\\FILES\nlisting = files.bbs\n");
  for (std::size_t i = 0; i < gSetup.archives; ++i) {
    const auto zip = support::MakeArchive(
        {{"README.TXT", "Read me " + std::to_string(i) + "\r\n", 841950420},
         {"FILE_ID.DIZ", "Archive " + std::to_string(i) + " of the scan\r\nline two\r\n",
          841950420}});
    std::ofstream(gSetup.archiveFolder() / Name(i), std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  }
  WriteText(gSetup.root / "scan" / "bbs.ini",
            "[system]\n[drives]\nC = .\n[conference 1]\n[library 1]\nconference = 1\n"
            "path = C:\\ZIPS\nscan = yes\n");
  WriteText(gSetup.root / "MODEL.txt", model);
  return true;
}

// hgd build: the sources read, the images built and written.
void Build(benchmark::State& state, const fs::path& manifest, std::size_t expected) {
  const fs::path out = manifest.parent_path() / "db";
  fs::create_directories(out);
  for (auto _ : state) {
    const hgd::SourceResult r = hgd::ReadSource(manifest.string());
    if (!r.errors.empty() || r.db.files.size() != expected) {
      state.SkipWithError(
          ("the build failed: " + (r.errors.empty() ? std::string("files") : r.errors[0])).c_str());
      return;
    }
    const hgd::DatabaseImages images = hgd::BuildImages(r.db);
    hgd::WriteDatabase(images, out.string());
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(expected),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BuildListed(benchmark::State& state) {
  Build(state, gSetup.root / "listed" / "bbs.ini", gSetup.listed);
}
void BM_BuildScan(benchmark::State& state) {
  Build(state, gSetup.root / "scan" / "bbs.ini", gSetup.archives);
}

void BM_FindStat(benchmark::State& state, const fs::path& folder) {
  const std::string command =
      "find '" + folder.string() + "' -type f -exec stat --format=%s:%Y {} + >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
}
void BM_FindStatListed(benchmark::State& state) { BM_FindStat(state, gSetup.listedFolder()); }
void BM_FindStatScan(benchmark::State& state) { BM_FindStat(state, gSetup.archiveFolder()); }

// The same walk without a process: readdir and fstatat of every entry.
void BM_WalkScan(benchmark::State& state) {
  for (auto _ : state) {
    DIR* dir = opendir(gSetup.archiveFolder().c_str());
    std::uint64_t bytes = 0;
    while (const dirent* e = readdir(dir)) {
      struct stat st {};
      if (fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) bytes += st.st_size;
    }
    closedir(dir);
    benchmark::DoNotOptimize(bytes);
  }
}

// FILE_ID.DIZ of every archive, through libarchive alone.
void BM_ArchiveReads(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < gSetup.archives; ++i) {
      found +=
          hgd::ArchiveDescriptionFile((gSetup.archiveFolder() / Name(i)).string()).bytes ? 1 : 0;
    }
    if (found != gSetup.archives) state.SkipWithError("an archive has no description");
  }
}

class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!r.error_occurred && r.iterations > 0) {
        gSeconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e3;  // ms -> s
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintAims() {
  const auto at = [](const char* name) {
    const auto it = gSeconds.find(name);
    return it == gSeconds.end() ? 0.0 : it->second;
  };
  const double listed = at("BM_BuildListed"), scan = at("BM_BuildScan");
  const double floor = at("BM_FindStatScan"), reads = at("BM_ArchiveReads");
  std::printf("\nhgd build, %zu listed files: %.0f files/s (aim: at least 50000)\n", gSetup.listed,
              listed > 0 ? static_cast<double>(gSetup.listed) / listed : 0.0);
  std::printf("  find -exec stat over them: %.3f s; the build: %.3f s\n", at("BM_FindStatListed"),
              listed);
  std::printf(
      "hgd build, scan of %zu zips: %.3f s = %.2f x (find -exec stat %.3f s + archive "
      "reads %.3f s) (aim: at most 3 x); in-process walk %.3f s\n",
      gSetup.archives, scan, floor + reads > 0 ? scan / (floor + reads) : 0.0, floor, reads,
      at("BM_WalkScan"));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  bool smoke = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  std::optional<testutil::TempDir> temp;
  if (smoke) {
    temp.emplace("hgd-bench");
    gSetup.root = temp->path();
    gSetup.listed = 1000;
    gSetup.archives = 100;
  } else {
    gSetup.root = fs::path(LORVEXF_BENCH_DATA_DIR) / "hgd";
  }
  if (!Prepare()) return 1;
  // Real time: the find runs in a process of its own. The smoke run takes each once.
  const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
      {"BM_BuildListed", BM_BuildListed}, {"BM_FindStatListed", BM_FindStatListed},
      {"BM_BuildScan", BM_BuildScan},     {"BM_FindStatScan", BM_FindStatScan},
      {"BM_WalkScan", BM_WalkScan},       {"BM_ArchiveReads", BM_ArchiveReads}};
  for (const auto& [name, function] : benchmarks) {
    auto* b =
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (smoke) b->Iterations(1);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  Recorder recorder;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  PrintAims();
  return ran > 0 ? 0 : 1;
}
