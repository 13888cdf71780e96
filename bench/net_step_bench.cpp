// What the network front adds to a search step over the terminal front: between two steps
// the terminal front looks for a key with one read of its terminal that finds nothing
// (ncurses' get_wch without delay), the network front asks its caller input for the next
// event without waiting (a poll of the caller's socket and of the server's socket, the clock
// read for the Esc rule). Both are timed here on idle descriptors, in the same run.
//   build/net_step_bench                       the figures (bench/README.md)
//   build/net_step_bench --smoke               once each, for ctest
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/net/telnet_connection.h"
#include "tools/plughost/net_input.h"

namespace {

// The terminal front's look for a key: a read of a non-blocking descriptor with nothing in it.
void BM_TerminalFrontIdleRead(benchmark::State& state) {
  int p[2];
  if (pipe2(p, O_NONBLOCK) != 0) std::abort();
  char c;
  for (auto _ : state) benchmark::DoNotOptimize(read(p[0], &c, 1));
  close(p[0]);
  close(p[1]);
}
BENCHMARK(BM_TerminalFrontIdleRead);

// The network front's look between two steps: CallerInput::Next without waiting, on a caller
// socket and a server socket that are both idle.
void BM_NetworkFrontIdleNext(benchmark::State& state) {
  int caller[2], server[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, caller) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM, 0, server) != 0)
    std::abort();
  {
    host::TelnetConnection conn(caller[0]);
    conn.Watch(server[0]);
    host::KeyDecoder keys(host::TerminalEncoding::kCp437);
    volatile std::sig_atomic_t stop = 0;
    plughost::CallerInput input(conn, keys, server[0], &stop);
    host::NetInput next;
    for (auto _ : state) benchmark::DoNotOptimize(input.Next(std::chrono::milliseconds(0), next));
  }
  close(caller[1]);
  close(server[0]);
  close(server[1]);
}
BENCHMARK(BM_NetworkFrontIdleNext);

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
  char minTime[] = "--benchmark_min_time=0";
  char* smokeArgs[] = {argv[0], minTime};
  int smokeArgc = 2;
  if (smoke)
    benchmark::Initialize(&smokeArgc, smokeArgs);
  else
    benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
