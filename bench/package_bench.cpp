// Package costs against baselines measured in the same run:
//  - Open + Close of a 100,000-entry package against the floor of its directory work (MD5 of the
//    compressed directory, zlib's one-call compress and uncompress);
//  - replacing 100 entries of 4 KiB to 1 MiB in a 1 GiB package, then Close, against `zip -u` of
//    the same files into a stored zip archive of the same content (zip rewrites, we append).
//    Close makes the update durable while zip leaves its archive in the page cache, so the
//    like-for-like pairs are also shown: zip followed by `sync` of the archive against our
//    update, and plain zip against our update without its flush barriers;
//  - the update with and without the flush barriers, to show what durability costs.
// Fixtures live under $PACKAGE_BENCH_DIR (default /tmp) and are deleted afterwards.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "package/PackageFile.h"
#include "payload/Md5.h"

namespace {

namespace fs = boost::filesystem;
const std::string kCode = "abc";
constexpr int kBigEntries = 100000;
constexpr int kReplaced = 100;
constexpr uint64_t kGiB = 1ull << 30;

std::string g_root;
std::string SmallPackage() { return g_root + "/many.pak"; }
std::string BigPackage() { return g_root + "/big.pak"; }
std::string ZipDir() { return g_root + "/zipsrc"; }

std::string EntryName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "data\\textures\\zone%03d\\file%06d.dds", i % 200, i);
  return name;
}

uint32_t ReplacedSize(int i) {  // 4 KiB to 1 MiB, geometric
  return static_cast<uint32_t>(4096.0 * std::pow(256.0, i / double(kReplaced - 1)));
}

std::vector<char> Noise(size_t n, uint32_t seed) {
  std::vector<char> v(n);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; i += 4) {
    const uint32_t r = rng();
    for (size_t k = 0; k < 4 && i + k < n; ++k) v[i + k] = static_cast<char>(r >> (8 * k));
  }
  return v;
}

void BuildSmall() {
  PackageFile::SetDurableForBenchmark(false);
  PackageFile p;
  p.Create(SmallPackage(), 0, kCode);
  const char data[16] = "sixteen bytes..";
  for (int i = 0; i < kBigEntries; ++i) p.AddEntry(EntryName(i), data, sizeof data);
  p.Close();
  PackageFile::SetDurableForBenchmark(true);
}

// The same content twice: as a package, and as loose files zipped (stored) into one archive.
void BuildBig() {
  PackageFile::SetDurableForBenchmark(false);
  fs::create_directories(ZipDir() + "/f");
  PackageFile p;
  p.Create(BigPackage(), 0, kCode);
  const std::vector<char> filler = Noise(1 << 20, 7);
  uint64_t total = 0;
  for (int i = 0; total < kGiB; ++i) {
    const uint32_t size = i < kReplaced ? ReplacedSize(i) : 1u << 20;
    p.AddEntry("f\\" + std::to_string(i), filler.data(), size);
    std::ofstream(ZipDir() + "/f/" + std::to_string(i), std::ios::binary)
        .write(filler.data(), size);
    total += size;
  }
  p.Close();
  PackageFile::SetDurableForBenchmark(true);
  const std::string cmd = "cd '" + ZipDir() + "' && zip -q -0 -r ../big.zip f";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
}

void BM_DirectoryFloor(benchmark::State& state) {
  // The directory as Close serialises it.
  std::string dir;
  auto put = [&](uint32_t v) { dir.append(reinterpret_cast<const char*>(&v), 4); };
  for (int i = 0; i < kBigEntries; ++i) {
    const std::string name = EntryName(i);
    put(static_cast<uint32_t>(name.size()));
    dir += name;
    put(24 + 16 * i);
    put(16);
    put(16);
  }
  std::vector<Bytef> packed(compressBound(dir.size()));
  std::vector<Bytef> unpacked(dir.size());
  for (auto _ : state) {
    uLongf n = packed.size();
    compress(packed.data(), &n, reinterpret_cast<const Bytef*>(dir.data()), dir.size());
    char hex[kMd5HexSize];
    Md5Hex(static_cast<uint32_t>(n), packed.data(), hex);
    uLongf m = unpacked.size();
    uncompress(unpacked.data(), &m, packed.data(), n);
    benchmark::DoNotOptimize(hex);
  }
}
BENCHMARK(BM_DirectoryFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_OpenClose(benchmark::State& state) {
  for (auto _ : state) {
    PackageFile p;
    if (p.Open(SmallPackage(), kCode) != kPackageOk || !p.Close()) state.SkipWithError("open");
  }
}
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void Update(benchmark::State& state, bool durable) {
  PackageFile::SetDurableForBenchmark(durable);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<char>> contents;
    for (int i = 0; i < kReplaced; ++i) contents.push_back(Noise(ReplacedSize(i) + 1, ++round));
    state.ResumeTiming();
    PackageFile p;
    bool ok = p.Open(BigPackage(), kCode) == kPackageOk;
    for (int i = 0; i < kReplaced && ok; ++i) {
      ok = p.ReplaceEntry("f\\" + std::to_string(i), contents[i].data(),
                          static_cast<uint32_t>(contents[i].size()));
    }
    if (!p.Close() || !ok) state.SkipWithError("update");
  }
  PackageFile::SetDurableForBenchmark(true);
}
void BM_Update(benchmark::State& state) { Update(state, true); }
void BM_UpdateWithoutFlushes(benchmark::State& state) { Update(state, false); }
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UpdateWithoutFlushes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ZipUpdate(benchmark::State& state, bool durable, int round) {
  std::string files;
  for (int i = 0; i < kReplaced; ++i) files += " f/" + std::to_string(i);
  // coreutils `sync FILE` flushes that file only, as Close flushes only the package.
  const std::string cmd = "cd '" + ZipDir() + "' && zip -q -0 -u ../big.zip" + files +
                          (durable ? " && sync ../big.zip" : "");
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kReplaced; ++i) {
      const std::vector<char> c = Noise(ReplacedSize(i) + 1, ++round);
      std::ofstream(ZipDir() + "/f/" + std::to_string(i), std::ios::binary)
          .write(c.data(), c.size());
    }
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("zip");
  }
}
void BM_ZipUpdate(benchmark::State& state) { ZipUpdate(state, false, 1000); }
void BM_ZipUpdateDurable(benchmark::State& state) { ZipUpdate(state, true, 2000); }
BENCHMARK(BM_ZipUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipUpdateDurable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps each run's mean real time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) seconds[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  const char* base = std::getenv("PACKAGE_BENCH_DIR");
  g_root = (fs::path(base ? base : "/tmp") / fs::unique_path("package-bench-%%%%-%%%%")).string();
  fs::create_directories(g_root);
  std::printf("building fixtures in %s\n", g_root.c_str());
  BuildSmall();
  BuildBig();
  // Gigabytes of fixtures still being written back would slow every flush that the timed
  // runs make, the more so the earlier they run.
  if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  auto ratio = [&](const char* a, const char* b) {
    return s.count(a) && s.count(b) ? s[a] / s[b] : 0.0;
  };
  std::printf(
      "\nOpen+Close of %d entries / directory floor: %.2fx (target <= 1.5x)\n", kBigEntries,
      ratio("BM_OpenClose/iterations:10/real_time", "BM_DirectoryFloor/iterations:10/real_time"));
  const char* update = "BM_Update/iterations:5/real_time";
  const char* updateWithoutFlushes = "BM_UpdateWithoutFlushes/iterations:5/real_time";
  const char* zip = "BM_ZipUpdate/iterations:3/real_time";
  const char* zipDurable = "BM_ZipUpdateDurable/iterations:3/real_time";
  std::printf("update of %d entries in 1 GiB, times faster than zip -u:\n", kReplaced);
  std::printf("  zip -u (page cache) / update (durable):        %.1fx (target >= 20x)\n",
              ratio(zip, update));
  std::printf("  zip -u && sync (durable) / update (durable):   %.1fx\n",
              ratio(zipDurable, update));
  std::printf("  zip -u (page cache) / update without flushes:  %.1fx\n",
              ratio(zip, updateWithoutFlushes));
  std::printf("update with flushes / without: %.2fx\n", ratio(update, updateWithoutFlushes));
  boost::system::error_code ec;
  fs::remove_all(g_root, ec);
  benchmark::Shutdown();
  return 0;
}
