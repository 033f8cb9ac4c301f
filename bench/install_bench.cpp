// The install of a reference patch against its floor, both measured in this run.
//
// Reference: a client of 4 packages (two deflated, two stored) holding 20,000 entries of 1 KiB
// to 4 MiB, 1 GiB in all, and 500 loose files; a 3-step patch that changes 30%, adds 10% and
// removes 5% of the files, a third of each per step. Contents are random words from a small
// dictionary, so they deflate to roughly a third.
//
// - install: the patch installer (updatepatch beside this program) run with --console on a
//   fresh copy of the client; its peak RSS comes from the kernel's accounting of the child.
// - floor: what any install must do: read every stored blob of the payload, inflate it and
//   write the result to a plain file.
// - floor + repack: the floor, plus deflating again what goes into a deflated package, which
//   the package format demands of every installer.
//
// Both are timed from a drained page cache until their data are on disk.
//
// Targets: install at most 1.3 times the floor; peak memory at most 64 MiB plus twice the
// largest entry. Fixtures live under $INSTALL_BENCH_DIR (default /tmp) and are deleted
// afterwards; $INSTALL_BENCH_ENTRIES and $INSTALL_BENCH_MIB shrink the reference (for a
// profiler run).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Packs/PackedBlock.h"
#include "builder/FormatWriters.h"
#include "payload/PatchPayload.h"
#include "platform/File.h"
#include "tools/ClientBuilder.h"
#include "tools/ClientTree.h"
#include "tools/Layout.h"
#include "tools/PatchBuilder.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kLayout[] =
    "package \\data\\pk0.pak 1\npackage \\data\\pk1.pak 0\n"
    "package \\data\\pk2.pak 1\npackage \\data\\pk3.pak 0\n";
constexpr char kCode[] = "BenchKey";
const char* const kVersions[] = {"1.00", "1.01", "1.02", "1.03"};

std::string g_root;
toolkit::Layout g_layout;
uint64_t g_largest = 0;
double g_floor = 0, g_repack = 0, g_install = 0;
double g_floorCpu = 0, g_installCpu = 0;  // seconds, of the best iteration
long g_peakKiB = 0;

size_t EnvNumber(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void Check(const toolkit::Status& status) {
  if (!status.ok()) {
    std::fprintf(stderr, "install_bench: %s\n", status.message().c_str());
    std::exit(1);
  }
}

class Words {
 public:
  Words() {
    std::mt19937 rng(99);
    for (auto& word : words_) {
      word.resize(3 + rng() % 8);
      for (char& c : word) c = static_cast<char>('a' + rng() % 26);
      word += ' ';
    }
  }
  std::vector<uint8_t> Make(size_t size, uint64_t seed) const {
    std::vector<uint8_t> out;
    out.reserve(size + 16);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    while (out.size() < size) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      const std::string& word = words_[x % words_.size()];
      out.insert(out.end(), word.begin(), word.end());
    }
    out.resize(size);
    return out;
  }

 private:
  std::vector<std::string> words_ = std::vector<std::string>(4096);
};

// Sizes of 1 KiB to 4 MiB, most of them small, scaled to `total`.
std::vector<uint64_t> Sizes(size_t count, uint64_t total, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> raw(count);
  for (double& s : raw) s = 1024.0 * std::pow(4096.0, std::pow(u(rng), 6));
  std::vector<uint64_t> sizes(count);
  for (int round = 0; round < 8; ++round) {
    double sum = 0;
    for (double s : raw) sum += s;
    for (double& s : raw) s = std::clamp(s * total / sum, 1024.0, 4194304.0);
  }
  for (size_t i = 0; i < count; ++i) sizes[i] = static_cast<uint64_t>(raw[i]);
  if (count > 1) sizes[0] = 4194304, sizes[1] = 1024;
  return sizes;
}

std::string Tree(int version) { return g_root + "/tree-" + kVersions[version]; }
std::string Client() { return g_root + "/client"; }
std::string Patch() { return g_root + "/patch"; }
std::string Work() { return g_root + "/work"; }

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!platform::CreateDirectories(fs::path(path).parent_path().string()) ||
      !WriteWholeFile(path, bytes)) {
    Check(toolkit::Status::Error("cannot write " + path));
  }
}

void Generate() {
  const size_t entries = EnvNumber("INSTALL_BENCH_ENTRIES", 20000);
  const uint64_t bytes = EnvNumber("INSTALL_BENCH_MIB", 1024) << 20;
  const size_t loose = std::max<size_t>(1, entries / 40);
  const Clock::time_point start = Clock::now();
  Check(toolkit::Layout::Parse(kLayout, &g_layout));
  const Words words;

  // Every file by its path in the tree; ids of new files follow the first version's.
  std::map<std::string, std::string> files;  // relative path -> file holding its content
  auto pathOf = [&](size_t id) {
    char path[96];
    if (id % 41 == 40) {
      std::snprintf(path, sizeof path, "loose/d%zu/f%zu.txt", id % 10, id);
    } else {
      std::snprintf(path, sizeof path, "data/pk%zu/d%zu/e%zu.bin", id % 4, id / 4 % 50, id);
    }
    return std::string(path);
  };
  std::vector<size_t> ids;
  const std::vector<uint64_t> sizes =
      Sizes(entries + loose, bytes * (entries + loose) / entries, 1);
  for (size_t id = 0; id < entries + loose; ++id) {
    ids.push_back(id);
    g_largest = std::max(g_largest, sizes[id]);
    const std::string path = pathOf(id);
    files[path] = Tree(0) + "/" + path;
    Put(files[path], words.Make(sizes[id], id));
  }
  std::mt19937 rng(5);
  std::shuffle(ids.begin(), ids.end(), rng);
  const size_t changed = ids.size() * 30 / 100, removed = ids.size() * 5 / 100;
  const size_t added = ids.size() * 10 / 100;
  const std::vector<uint64_t> newSizes = Sizes(changed + added, bytes * 2 / 5, 2);
  for (int step = 1; step <= 3; ++step) {
    for (auto& [path, source] : files) {
      fs::path link = fs::path(Tree(step)) / path;
      fs::create_directories(link.parent_path());
      fs::create_hard_link(source, link);
      source = link.string();
    }
    for (size_t k = step - 1; k < changed; k += 3) {
      const std::string path = pathOf(ids[k]);
      fs::remove(files[path]);
      Put(files[path], words.Make(newSizes[k], 1000000 + k));
    }
    for (size_t k = changed + step - 1; k < changed + removed; k += 3) {
      fs::remove(files[pathOf(ids[k])]);
      files.erase(pathOf(ids[k]));
    }
    for (size_t k = step - 1; k < added; k += 3) {
      const std::string path = pathOf(entries + loose + k);
      files[path] = Tree(step) + "/" + path;
      Put(files[path], words.Make(newSizes[changed + k], 2000000 + k));
    }
  }
  std::printf("trees: %zu entries, %zu loose files, largest %llu bytes (%.1f s)\n", entries, loose,
              static_cast<unsigned long long>(g_largest), Seconds(start));

  Clock::time_point at = Clock::now();
  toolkit::ClientTree base;
  Check(toolkit::ClientTree::Scan(Tree(0), &base));
  toolkit::ClientOptions client;
  client.version = kVersions[0];
  client.packageCode = kCode;
  Check(toolkit::BuildClient(base, g_layout, client, Client()));
  std::printf("client built (%.1f s)\n", Seconds(at));

  at = Clock::now();
  toolkit::PatchOptions patch;
  patch.installer = (fs::path(platform::ExecutablePath()).parent_path() / "updatepatch").string();
  patch.baseTree = Tree(0);
  patch.baseVersion = kVersions[0];
  for (int step = 1; step <= 3; ++step) patch.steps.push_back({kVersions[step], Tree(step)});
  patch.layout = g_layout;
  patch.packageCode = kCode;
  toolkit::PatchReport report;
  Check(toolkit::BuildPatch(patch, Patch(), &report));
  std::printf("patch built: %zu stored files, %llu bytes (%.1f s)\n", report.storedFiles,
              static_cast<unsigned long long>(fs::file_size(Patch())), Seconds(at));
  for (int version = 0; version <= 3; ++version) fs::remove_all(Tree(version));
}

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// Both sides are timed until their data are on disk, and neither pays for writes made before
// it started (the client copy, the previous iteration).
void DrainWrites() {
  if (std::system("sync") != 0) std::fprintf(stderr, "install_bench: sync failed\n");
}

// Inflates every stored content of the patch into plain files; `repack` deflates again what a
// deflated package would hold.
void Floor(benchmark::State& state, bool repack, double* best) {
  for (auto _ : state) {
    fs::remove_all(Work());
    platform::CreateDirectories(Work());
    DrainWrites();
    const Clock::time_point start = Clock::now();
    const double cpuStart = SelfCpuSeconds();
    PatchPayload payload;
    if (!payload.Load(Patch())) state.SkipWithError("cannot load the patch");
    std::vector<uint8_t> stored, content, packed;
    size_t n = 0;
    for (const PayloadFile& file : payload.files) {
      const std::string& name = file.name;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".enz") != 0) continue;
      stored.resize(file.size);
      if (!payload.Extract(Patch(), name, stored.data()) ||
          !UnpackBlock(stored.data(), stored.size(), true, &content)) {
        state.SkipWithError("cannot unpack a stored file");
        break;
      }
      const int package = toolkit::FindPackage(g_layout.packages(), name);
      const std::vector<uint8_t>* out = &content;
      if (repack && package >= 0 && g_layout.packages()[package].flag == 1) {
        uLongf size = compressBound(content.size());
        packed.resize(size);
        compress2(packed.data(), &size, content.data(), content.size(), Z_DEFAULT_COMPRESSION);
        packed.resize(size);
        out = &packed;
      }
      // Plain writes, made durable all at once by DrainWrites below: a flush per file would
      // weigh the floor down with thousands of journal commits the install does not pay.
      platform::File plain =
          platform::File::Open(Work() + "/" + std::to_string(n++), platform::Access::kWrite,
                               platform::Share::kNone, platform::Disposition::kCreateAlways);
      uint32_t written = 0;
      if (!plain.IsOpen() ||
          !plain.Write(out->data(), static_cast<uint32_t>(out->size()), &written) ||
          written != out->size()) {
        state.SkipWithError("cannot write a floor file");
        break;
      }
    }
    DrainWrites();
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    if (*best == 0 || seconds < *best) {
      *best = seconds;
      if (!repack) g_floorCpu = SelfCpuSeconds() - cpuStart;
    }
  }
}

void CopyTree(const std::string& from, const std::string& to) {
  std::vector<uint8_t> bytes;
  for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
    if (!fs::is_regular_file(it->path())) continue;
    const std::string target = to + "/" + fs::relative(it->path(), from).string();
    if (!ReadWholeFile(it->path().string(), &bytes)) Check(toolkit::Status::Error("copy failed"));
    Put(target, bytes);
  }
}

void BM_Floor(benchmark::State& state) { Floor(state, false, &g_floor); }
void BM_FloorRepack(benchmark::State& state) { Floor(state, true, &g_repack); }

// Peak RSS of a running process, from the kernel's high-water mark of its memory. The
// child's own rusage would not do: its maxrss starts from this process's memory, which it
// shares between fork and exec.
long HighWaterKiB(pid_t pid) {
  platform::File status =
      platform::File::Open("/proc/" + std::to_string(pid) + "/status", platform::Access::kRead,
                           platform::Share::kRead, platform::Disposition::kOpenExisting);
  char text[8192];
  uint32_t done = 0;
  if (!status.IsOpen() || !status.Read(text, sizeof text - 1, &done)) return 0;
  text[done] = 0;
  const char* line = std::strstr(text, "VmHWM:");
  return line != nullptr ? std::strtol(line + 6, nullptr, 10) : 0;
}

// Runs the installer on `dir`; its exit status, or -1.
int RunInstaller(const std::string& dir, long* peakKiB, double* cpuSeconds) {
  const std::string command =
      "exec '" + Patch() + "' --console --dir '" + dir + "' >/dev/null 2>&1 </dev/null";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return -1;
  }
  int status = 0;
  rusage usage{};
  while (true) {
    *peakKiB = std::max(*peakKiB, HighWaterKiB(pid));
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  *cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                usage.ru_stime.tv_usec / 1e6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Install(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    fs::remove_all(Work());
    CopyTree(Client(), Work());
    DrainWrites();
    const Clock::time_point start = Clock::now();
    const int status = RunInstaller(Work(), &g_peakKiB, &cpu);
    DrainWrites();
    const double seconds = Seconds(start);
    std::vector<uint8_t> version;
    if (status != 0 || !ReadWholeFile(Work() + "/config.patch", &version) ||
        version.size() != 100 || std::string(reinterpret_cast<char*>(&version[50])) != "1.03") {
      state.SkipWithError("the installer failed");
      break;
    }
    state.SetIterationTime(seconds);
    if (g_install == 0 || seconds < g_install) g_install = seconds, g_installCpu = cpu;
  }
  state.counters["peak_MiB"] = g_peakKiB / 1024.0;
  state.counters["child_cpu_s"] = cpu;
}

BENCHMARK(BM_Floor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorRepack)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Install)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* base = std::getenv("INSTALL_BENCH_DIR");
  g_root = (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") /
            fs::unique_path("install-bench-%%%%-%%%%"))
               .string();
  Generate();
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(g_root);
  if (g_floor > 0 && g_install > 0) {
    const double limitMiB = 64 + 2.0 * g_largest / (1 << 20);
    std::printf("install / floor          %.2f (target <= 1.30)\n", g_install / g_floor);
    if (g_repack > 0) std::printf("install / floor + repack %.2f\n", g_install / g_repack);
    std::printf("cpu: install / floor     %.2f (%.2f s against %.2f s)\n",
                g_installCpu / g_floorCpu, g_installCpu, g_floorCpu);
    std::printf("peak memory              %.1f MiB (target <= %.1f MiB)\n", g_peakKiB / 1024.0,
                limitMiB);
  }
  return 0;
}
