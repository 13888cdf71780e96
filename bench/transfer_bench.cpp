// The ZMODEM download's speed: one file sent by host::SendFiles (sz in its pty, the relay, a
// socket pair with 0xFF doubled, rz in a pty of its own on the other side) beside the floor,
// sz writing straight to rz through two pipes.
//   build/transfer_bench [benchmark options]   a 100 MB file
//   build/transfer_bench --smoke                a 1 MB file, once each
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "host/net/transfer.h"
#include "support/temp_dir.h"
#include "support/transfer_peer.h"

namespace {

std::size_t gSize = 100u << 20;
testutil::TempDir* gDir = nullptr;

// A file of random bytes, so the share of 0xFF (and of what sz escapes) is the usual one.
std::string MakeFile() {
  const std::string path = gDir->File("send/PAYLOAD.BIN");
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(gDir->path() / "send");
  std::mt19937_64 rng(1);
  std::string bytes(gSize, '\0');
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  gDir->Write("send/PAYLOAD.BIN", bytes);
  return path;
}

std::string ReceiveDir(const char* name) {
  const std::string dir = gDir->File(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void CheckReceived(benchmark::State& state, const std::string& dir) {
  std::error_code ec;
  if (std::filesystem::file_size(dir + "/PAYLOAD.BIN", ec) != gSize)
    state.SkipWithError("rz did not receive the whole file");
}

// state.range(0): rz in a pty (1) or on a socket (0), as a client program would be.
void BM_RelayToRz(benchmark::State& state) {
  const std::string path = MakeFile();
  const host::TransferFile file = testutil::TransferFileAt(1, "PAYLOAD.BIN", path);
  for (auto _ : state) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) state.SkipWithError("no socket pair");
    testutil::RzCaller caller;
    caller.pty = state.range(0) != 0;
    caller.dir = ReceiveDir("relay");
    std::thread peer([&] { caller.Run(pair[1]); });
    testutil::SocketLink link(pair[0], true);
    host::TransferOptions o;
    o.drain = std::chrono::milliseconds(0);  // the caller's leftovers are no part of the speed
    const host::TransferReport report = host::SendFiles(link, std::span(&file, 1), o);
    close(pair[0]);
    peer.join();
    if (report.files[0].outcome != host::TransferOutcome::kArrived)
      state.SkipWithError("the file did not arrive");
    CheckReceived(state, caller.dir);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gSize));
}

// sz -> pipe -> rz -> pipe -> sz, no pty, no relay.
void BM_SzPipedToRz(benchmark::State& state) {
  const std::string path = MakeFile();
  for (auto _ : state) {
    const std::string dir = ReceiveDir("piped");
    int toRz[2], toSz[2];
    if (pipe(toRz) != 0 || pipe(toSz) != 0) state.SkipWithError("no pipe");
    const pid_t rz = fork();
    if (rz == 0) {
      dup2(toRz[0], 0);
      dup2(toSz[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      for (int fd : {toRz[0], toRz[1], toSz[0], toSz[1]}) close(fd);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execlp("rz", "rz", "-b", "-y", static_cast<char*>(nullptr));
      _exit(127);
    }
    const pid_t sz = fork();
    if (sz == 0) {
      dup2(toSz[0], 0);
      dup2(toRz[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      for (int fd : {toRz[0], toRz[1], toSz[0], toSz[1]}) close(fd);
      execlp("sz", "sz", "-b", "--", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int fd : {toRz[0], toRz[1], toSz[0], toSz[1]}) close(fd);
    int status = 0;
    waitpid(sz, &status, 0);
    waitpid(rz, &status, 0);
    CheckReceived(state, dir);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gSize));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  bool smoke = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0)
      smoke = true;
    else
      rest.push_back(argv[i]);
  }
  if (smoke) gSize = 1u << 20;
  testutil::TempDir dir("lorvexf-transfer-bench");
  gDir = &dir;
  auto* relay =
      benchmark::RegisterBenchmark("BM_RelayToRz", BM_RelayToRz)->ArgName("rzPty")->Arg(1)->Arg(0);
  auto* piped = benchmark::RegisterBenchmark("BM_SzPipedToRz", BM_SzPipedToRz);
  for (auto* b : {relay, piped}) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (smoke) b->Iterations(1);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
