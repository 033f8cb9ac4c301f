// Load of a kind-2 payload with 200,000 stored files against its floor measured in the same run:
// reading the packed block, its MD5 and its uncompress alone. Also reports the peak memory of
// Load against the unpacked header plus the packed block. Target: time <= 1.6x, memory <= 1.5x.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

#include "builder/PayloadWriter.h"
#include "payload/BinaryFile.h"
#include "payload/Md5.h"
#include "payload/PatchPayload.h"

namespace {

// These are the bytes currently held through the replaced operator new and the most held at once,
// counted as malloc_usable_size, so allocator rounding is included; memory taken by direct malloc
// calls is not counted.
size_t current = 0, peak = 0;
void* Allocate(size_t n) {
  // A zero-byte request still gets 1 byte, so operator new returns a distinct non-null pointer.
  void* p = std::malloc(n ? n : 1);
  if (p) {
    current += malloc_usable_size(p);
    if (current > peak) peak = current;
  }
  return p;
}
// Subtracts the same usable size that Allocate added, so current returns to its earlier value once
// every block has been freed.
void Release(void* p) {
  if (p) current -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

// Replacing the global operators routes every C++ allocation in the program through the counters,
// including those made by the benchmark library.
void* operator new(size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
// The nothrow forms return null on failure instead of throwing.
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The sized forms ignore the size they are given and use the usable size, so the count stays
// consistent with Allocate.
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

constexpr int kFiles = 200000;
std::string path;
uint32_t packedSize = 0, unpackedSize = 0;

// Writes a payload with 30 versions and 200,000 file names to a unique temporary file, and records
// the two sizes that Floor and the memory report need.
void MakePayload() {
  path = (boost::filesystem::temp_directory_path() /
          boost::filesystem::unique_path("payload-bench-%%%%%%.exe"))
             .string();
  PayloadWriter writer;
  writer.SetNeedVersion("1.00");
  for (int v = 1; v <= 30; ++v) writer.AddVersion("1." + std::to_string(v));
  writer.SetPackageCode("bench-code");
  char name[64];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof(name), "\\data\\gfx\\dir%03d\\file%06d.dds.enz", i % 500, i);
    writer.AddFile(name, {});
  }
  std::vector<uint8_t> payload;
  writer.Build(0, &payload);
  // Both sizes are read as little-endian 32-bit values from the 53-byte tail, packed first, then
  // unpacked; Floor assumes the packed block ends where that tail begins.
  const size_t c = payload.size() - 53;
  packedSize = payload[c] | payload[c + 1] << 8 | payload[c + 2] << 16 | payload[c + 3] << 24;
  unpackedSize = payload[c + 4] | payload[c + 5] << 8 | payload[c + 6] << 16 | payload[c + 7] << 24;
  BinaryFile file;
  file.Open(path, platform::Access::kWrite, platform::Share::kNone,
            platform::Disposition::kCreateAlways);
  ResultCode code = 0;
  file.Write(payload.data(), static_cast<uint32_t>(payload.size()), &code);
}

// Reopens the file on each iteration and does only the unavoidable work: reading the packed block,
// its MD5 and an uncompress into a buffer of exactly the unpacked size, with no parsing. This is
// the lower bound that Load is compared with.
void Floor(benchmark::State& state) {
  for (auto _ : state) {
    BinaryFile file;
    file.Open(path, platform::Access::kRead, platform::Share::kRead,
              platform::Disposition::kOpenExisting);
    const uint64_t end = file.Size();
    ResultCode code = 0;
    std::unique_ptr<uint8_t[]> packed(new uint8_t[packedSize]);
    file.Seek(end - 53 - packedSize, &code);
    file.Read(packedSize, packed.get(), &code);
    char hex[33];
    Md5Hex(packedSize, packed.get(), hex);
    std::unique_ptr<uint8_t[]> header(new uint8_t[unpackedSize]);
    uLongf produced = unpackedSize;
    uncompress(header.get(), &produced, packed.get(), packedSize);
    // Reading the last produced byte keeps the uncompress result in use, so it is not optimised
    // away.
    benchmark::DoNotOptimize(header[produced - 1]);
  }
}

// A new PatchPayload on each iteration means each Load starts empty and frees everything at the
// end of the iteration.
void Load(benchmark::State& state) {
  for (auto _ : state) {
    PatchPayload payload;
    if (!payload.Load(path) || payload.files.size() != kFiles) state.SkipWithError("load failed");
  }
}

// MinTime(2.0) makes the run names Floor/min_time:2.000 and Load/min_time:2.000, which main looks
// up.
BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keeps the per-iteration real time by run name; both runs use milliseconds, so their quotient
    // is a plain ratio.
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  MakePayload();
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  {
    // Resetting peak to current counts only the growth during this one Load: if 5 MB is held
    // before and the peak reaches 20 MB, used is 15 MB.
    const size_t before = current;
    peak = current;
    PatchPayload payload;
    payload.Load(path);
    const double used = static_cast<double>(peak - before);
    std::printf(
        "peak memory of Load: %.1f MB; unpacked header %.1f MB + packed block %.1f MB;"
        " ratio %.2fx against header + block (target <= 1.5x of the header + block)\n",
        used / 1e6, unpackedSize / 1e6, packedSize / 1e6,
        used / (static_cast<double>(unpackedSize) + packedSize));
  }
  // The keys must match the names that MinTime produces; an absent name would be inserted by
  // operator[] with a time of 0.
  std::printf("Load / floor: %.2fx (target <= 1.6x)\n",
              reporter.times["Load/min_time:2.000"] / reporter.times["Floor/min_time:2.000"]);
  boost::filesystem::remove(path);
  return 0;
}
