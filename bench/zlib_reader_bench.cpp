// ZLibReaderWriter::Inflate of a 64 MiB stream against zlib's one-call uncompress of the same
// stream into a buffer of the right size. Both sides allocate their output each time; ours
// reserves the expected length first, as the list reader does. Prints our time / uncompress
// time: at most 1.1 is the target.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "Zlib/ZLibReaderWriter.h"

namespace {

constexpr size_t kSize = size_t{64} << 20;
std::vector<uint8_t> g_stream;
double g_best[2] = {1e30, 1e30};  // uncompress, ours
double g_cpu[2] = {1e30, 1e30};   // the same in CPU time, steadier on a busy machine

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Text-like content: words from a small vocabulary with some noise, about 3:1 at level 6.
std::vector<uint8_t> Content() {
  static const char* kWords[] = {"patch ", "client ", "package ", "entry ", "version ",
                                 "data\\", "item ",   ".dat\n",   "map ",   "sound "};
  std::vector<uint8_t> b;
  b.reserve(kSize);
  uint32_t x = 88172645;
  while (b.size() < kSize) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    const char* w = kWords[x % 10];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    if ((x >> 8) % 4 == 0) b.push_back(static_cast<uint8_t>(x >> 16));
  }
  b.resize(kSize);
  return b;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Uncompress(benchmark::State& state) {
  for (auto _ : state) {
    const double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<uint8_t[]> out(new uint8_t[kSize]);
    uLongf size = kSize;
    if (uncompress(out.get(), &size, g_stream.data(), g_stream.size()) != Z_OK || size != kSize)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.get());
    double s = Seconds(start);
    state.SetIterationTime(s);
    g_best[0] = std::min(g_best[0], s);
    g_cpu[0] = std::min(g_cpu[0], CpuSeconds() - cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ZLibReaderWriter(benchmark::State& state) {
  for (auto _ : state) {
    const double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    OutputBuffer out;
    out.bytes().resize(1);
    out.bytes().reserve(kSize);
    MemoryReader in(g_stream.data(), static_cast<uint32_t>(g_stream.size()));
    PackStatus status;
    ZLibReaderWriter::Inflate(static_cast<uint32_t>(g_stream.size()), &out, &in, &status);
    if (!status.ok() || out.bytes().size() != kSize) state.SkipWithError("Inflate failed");
    benchmark::DoNotOptimize(out.bytes().data());
    double s = Seconds(start);
    state.SetIterationTime(s);
    g_best[1] = std::min(g_best[1], s);
    g_cpu[1] = std::min(g_cpu[1], CpuSeconds() - cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_Uncompress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ZLibReaderWriter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  const std::vector<uint8_t> content = Content();
  uLongf size = compressBound(content.size());
  g_stream.resize(size);
  compress(g_stream.data(), &size, content.data(), content.size());
  g_stream.resize(size);
  std::printf("64 MiB content, %zu-byte stream\n", g_stream.size());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_best[0] < 1e30 && g_best[1] < 1e30)
    std::printf("Inflate / uncompress: wall %.3f, cpu %.3f (target <= 1.1)\n",
                g_best[1] / g_best[0], g_cpu[1] / g_cpu[0]);
  return 0;
}
