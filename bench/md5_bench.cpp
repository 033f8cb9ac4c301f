// Md5Hex against the system's md5sum on the same 256 MiB file, hot in the page cache. md5sum's
// time includes starting the process and reading the file; ours hashes the bytes in memory
// (as the installer does: digested blocks are already loaded) and, separately, reads the file
// first too. Prints md5sum time / our time: above 1.0 means faster than md5sum.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "payload/Md5.h"

namespace {

constexpr size_t kSize = size_t{256} << 20;
std::string g_path;
std::vector<char> g_data;
double g_best[3] = {1e30, 1e30, 1e30};  // md5sum, in memory, read + hash
// CPU seconds of the same runs: on a busy machine wall time mostly measures the other load.
double g_cpu[3] = {1e30, 1e30, 1e30};

double CpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Record(int which, double seconds, double cpu) {
  g_best[which] = std::min(g_best[which], seconds);
  g_cpu[which] = std::min(g_cpu[which], cpu);
}

void BM_Md5sum(benchmark::State& state) {
  const std::string command = "md5sum " + g_path + " > /dev/null";
  for (auto _ : state) {
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    double s = Seconds(start);
    state.SetIterationTime(s);
    Record(0, s, CpuSeconds(RUSAGE_CHILDREN) - cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_Md5HexInMemory(benchmark::State& state) {
  char out[kMd5HexSize];
  for (auto _ : state) {
    const double cpu = CpuSeconds(RUSAGE_SELF);
    auto start = std::chrono::steady_clock::now();
    Md5Hex(static_cast<uint32_t>(kSize), g_data.data(), out);
    benchmark::DoNotOptimize(out);
    double s = Seconds(start);
    state.SetIterationTime(s);
    Record(1, s, CpuSeconds(RUSAGE_SELF) - cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_Md5ReadAndHash(benchmark::State& state) {
  std::vector<char> slice(128 << 10);
  char out[kMd5HexSize];
  for (auto _ : state) {
    const double cpu = CpuSeconds(RUSAGE_SELF);
    auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(g_path.c_str(), "rb");
    Md5 md5;
    for (size_t n; (n = std::fread(slice.data(), 1, slice.size(), f)) != 0;)
      md5.Update(slice.data(), n);
    std::fclose(f);
    md5.FinishHex(out);
    benchmark::DoNotOptimize(out);
    double s = Seconds(start);
    state.SetIterationTime(s);
    Record(2, s, CpuSeconds(RUSAGE_SELF) - cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_Md5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Md5HexInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Md5ReadAndHash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  g_path = std::string(tmp ? tmp : "/tmp") + "/md5_bench." + std::to_string(getpid());
  g_data.resize(kSize);
  uint32_t x = 2463534242u;
  for (auto& c : g_data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::ofstream(g_path, std::ios::binary).write(g_data.data(), static_cast<long>(kSize));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_path.c_str());

  for (int i = 1; i < 3; ++i) {
    if (g_best[0] < 1e30 && g_best[i] < 1e30)
      std::printf("md5sum / %-22s wall %.3f, cpu %.3f (target >= 1.0)\n",
                  i == 1 ? "Md5Hex in memory:" : "Md5 read and hash:", g_best[0] / g_best[i],
                  g_cpu[0] / g_cpu[i]);
  }
  return 0;
}
