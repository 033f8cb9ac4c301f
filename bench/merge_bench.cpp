// MergeList over 40 version steps of 50,000 entries each against 20 steps, measured in the same
// run: the cost of a merge must grow with the entries merged, not with their square. Target:
// 40 steps take at most 2.2x the time of 20.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "apply/ApplyPlan.h"
#include "builder/FormatWriters.h"

namespace {

constexpr int kEntries = 50000;
std::vector<std::vector<uint8_t>> lists;

// Each step touches the client's files again with a mix of changes, additions and removals,
// and adds files of its own.
std::vector<uint8_t> MakeStep(int step) {
  static const char kOps[] = {'*', '*', '+', '-', '*'};
  std::vector<FileEntry> files(kEntries);
  char name[64];
  for (int i = 0; i < kEntries; ++i) {
    FileEntry& e = files[i];
    if (i % 50 == 0) {
      std::snprintf(name, sizeof(name), "\\data\\step%02d\\new%06d.dds", step, i);
      e.op = '+';
    } else {
      std::snprintf(name, sizeof(name), "\\data\\dir%03d\\file%06d.dds", i % 300, i);
      e.op = kOps[(i + step) % 5];
    }
    e.name = name;
    e.size = static_cast<uint64_t>(i) * 7 + step;
    e.checksum.fill('c');
  }
  return MakeFileList(ListForm::kLst, 2, {1, 2, 3, 4}, {}, files);
}

void Merge(benchmark::State& state) {
  const size_t steps = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    ApplyPlan plan;
    ParseFirstList("\\1.lst", &plan, lists[0].data(), static_cast<uint32_t>(lists[0].size()));
    for (size_t s = 1; s < steps; ++s) {
      if (!MergeList("\\x.lst", static_cast<uint32_t>(lists[s].size()), &plan, lists[s].data())) {
        state.SkipWithError("merge failed");
      }
    }
    benchmark::DoNotOptimize(plan.files.size());
  }
}

BENCHMARK(Merge)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->MinTime(3.0);

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times.push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
  for (int s = 0; s < 40; ++s) lists.push_back(MakeStep(s));
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.times.size() == 2) {
    std::printf("40 steps / 20 steps: %.2fx (target <= 2.2x)\n",
                reporter.times[1] / reporter.times[0]);
  }
  return 0;
}
