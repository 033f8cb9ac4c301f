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

// MergeList keeps the index it extended when a merge removed nothing: it must answer every
// name as an index rebuilt from the merged list does, a name listed twice at its last place.
bool IndexMatchesRebuild(std::vector<std::vector<uint8_t>> steps) {
  ApplyPlan plan;
  if (!ParseFirstList("\\1.lst", &plan, steps[0].data(), static_cast<uint32_t>(steps[0].size()))) {
    return false;
  }
  auto value = [](const ApplyPlan& p, const std::string& name) {
    const NameIndexNode* node = p.nameIndex->Find(name);
    return node ? int64_t{node->value} : -1;
  };
  for (size_t s = 1; s < steps.size(); ++s) {
    if (!MergeList("\\x.lst", static_cast<uint32_t>(steps[s].size()), &plan, steps[s].data())) {
      return false;
    }
    ApplyPlan rebuilt;
    rebuilt.files = plan.files;
    if (!RebuildIndex(&rebuilt) ||
        plan.nameIndex->bucketCount() != rebuilt.nameIndex->bucketCount()) {
      return false;
    }
    for (const FileEntry& e : plan.files) {
      if (value(plan, e.name) != value(rebuilt, e.name)) return false;
    }
  }
  return true;
}

bool MergedIndexesMatchRebuilds() {
  std::vector<FileEntry> twice(3);
  const char* names[] = {"\\a", "\\B", "\\b"};
  for (int i = 0; i < 3; ++i) {
    twice[i].name = names[i];
    twice[i].op = '*';
  }
  FileEntry added = twice[0];
  added.name = "\\c";
  const std::vector<std::vector<uint8_t>> small = {
      MakeFileList(ListForm::kLst, 2, {}, {}, twice),
      MakeFileList(ListForm::kLst, 2, {}, {}, {twice[1], added}),
  };
  return IndexMatchesRebuild(small) && IndexMatchesRebuild({lists.begin(), lists.begin() + 8});
}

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
  if (!MergedIndexesMatchRebuilds()) {
    std::fprintf(stderr, "merged index differs from a rebuilt one\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.times.size() == 2) {
    std::printf("40 steps / 20 steps: %.2fx (target <= 2.2x)\n",
                reporter.times[1] / reporter.times[0]);
  }
  return 0;
}
