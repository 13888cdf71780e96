// The cost of one login try by the kind of name: a known name with a wrong password against
// its yescrypt hash, an unknown name against the decoy made with the same setting (as
// plughost serve makes it before its first caller), and, for comparison, an unknown name in a
// process that made no decoy (its first try makes one). A caller must not be able to tell
// the first two apart by time. bench/README.md has the figures.
#include <benchmark/benchmark.h>

#include "host/net/login.h"

namespace {

host::HostConfig Config() {
  host::HostConfig c;
  host::HostUser ann;
  ann.section = "ann";
  ann.name = "Ann";
  // The sample's hash of "baker": the setting the sample's logins cost.
  ann.passwordHash = "$y$j9T$BHD13pKGoomvyJLUogM09.$z.IeDUgMdvpjwusinG04GsVD5oKGFuXe66N19ceb1F5";
  c.users.push_back(ann);
  return c;
}

void BM_KnownNameWrongPassword(benchmark::State& state) {
  const host::HostConfig c = Config();
  host::PrepareDecoy(c);
  for (auto _ : state)
    benchmark::DoNotOptimize(host::CheckPassword(host::CheckName(c, "ann"), "not baker"));
}
BENCHMARK(BM_KnownNameWrongPassword)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_UnknownName(benchmark::State& state) {
  const host::HostConfig c = Config();
  host::PrepareDecoy(c);
  for (auto _ : state)
    benchmark::DoNotOptimize(host::CheckPassword(host::CheckName(c, "nobody"), "not baker"));
}
BENCHMARK(BM_UnknownName)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
