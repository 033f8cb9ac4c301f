// Crashes and failed calls at every mutating call of an update, a creation and a recovery. After
// each, the package must open and hold either everything it held before or everything the
// update committed, never a mix (only an entry rewritten in place may show its new bytes in the
// old state), and a commit that did not complete is never reported as one.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "package/PackageFile.h"
#include "package/PackageTestSupport.h"
#include "platform/FaultInjection.h"
#include "platform/TempDirTest.h"

namespace {

using package_test::BuildPackage;
using package_test::Contents;
using package_test::Header;
using package_test::ReadAll;
using platform::Fault;
using platform::FaultPlan;
namespace fault = platform::fault;

const std::string kCode = "abc";
const Contents kBefore = {{"e0", "zero zero zero"}, {"e1", "one one one"}, {"e2", "two"},
                          {"e3", "three three"},    {"e4", "four"},        {"e5", "five five"}};
const std::string kInPlace = "ONE ONE ONE";  // as long as e1: rewritten in place in mode 0
const std::string kLonger = "two, now much longer than its slot";

// What the package holds after the operations that reported success; `exempt` names the entry
// whose in-place rewrite failed and may hold any bytes.
struct Model {
  Contents contents;
  std::string exempt;
  bool committed = false;
};

void Set(Contents* c, const std::string& name, const std::string& content) {
  for (auto& [n, v] : *c) {
    if (n == name) v = content;
  }
}
void Drop(Contents* c, const std::string& name) {
  std::erase_if(*c, [&](const auto& e) { return e.first == name; });
}

// Adds, replaces in place and by append, retires, and retires then revives; then Close.
Model Update(const std::string& path) {
  Model m{kBefore};
  PackageFile p;
  if (p.Open(path, kCode) != kPackageOk) return m;
  if (p.AddEntry("new", "fresh", 5)) m.contents.emplace_back("new", "fresh");
  if (p.ReplaceEntry("e1", kInPlace.data(), static_cast<uint32_t>(kInPlace.size()))) {
    Set(&m.contents, "e1", kInPlace);
  } else {
    m.exempt = "e1";
  }
  if (p.ReplaceEntry("e2", kLonger.data(), static_cast<uint32_t>(kLonger.size()))) {
    Set(&m.contents, "e2", kLonger);
  }
  if (p.MarkEntryDeleted("e3")) Drop(&m.contents, "e3");
  if (p.MarkEntryDeleted("e4")) {
    if (p.ReplaceEntry("e4", "reborn", 6)) {
      Set(&m.contents, "e4", "reborn");
    } else {
      Drop(&m.contents, "e4");
    }
  }
  m.committed = p.Close();
  return m;
}

Model CreateAndFill(const std::string& path, uint32_t mode) {
  Model m;
  PackageFile p;
  if (p.Create(path, mode, kCode) != kPackageOk) return m;
  for (const char* name : {"a", "b", "c"}) {
    const std::string content = std::string(name) + " content";
    if (p.AddEntry(name, content.data(), static_cast<uint32_t>(content.size()))) {
      m.contents.emplace_back(name, content);
    }
  }
  m.committed = p.Close();
  return m;
}

bool SameExcept(const Contents& got, const Contents& want, const std::string& exempt) {
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].first != want[i].first) return false;
    if (got[i].first != exempt && got[i].second != want[i].second) return false;
  }
  return true;
}

class PackageCrashTest : public platform::TempDirTest,
                         public testing::WithParamInterface<uint32_t> {
 protected:
  // The fault seam decides what a crash keeps, so the real flushes only cost time: run in memory
  // where there is a memory file system.
  void SetUp() override {
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    if (!fs::is_directory("/dev/shm", ec)) return TempDirTest::SetUp();
    dir_ = (fs::path("/dev/shm") / fs::unique_path("package-crash-%%%%-%%%%-%%%%")).string();
    ASSERT_TRUE(fs::create_directories(dir_, ec));
  }

  std::string pkg() const { return At("items.pak"); }
  uint32_t mode() const { return GetParam(); }

  void Fixture() {
    platform::DeleteFile(At("items.bak"));
    Put(pkg(), BuildPackage(3, kBefore, kCode, mode()));
  }

  // After a crash: the package opens, and as a whole is as it was or as committed; for a new
  // package (`created`) having no file at all also counts as the old state.
  void ExpectOldOrNew(bool created, const std::string& oldBytes, const std::string& newBytes,
                      const Contents& before, const Contents& after, uint32_t slot,
                      uint32_t slotSize, const std::string& inPlace) {
    if (created && !platform::Exists(pkg())) return;
    auto matchesOld = [&](const std::string& got, const Contents& contents) {
      if (got.size() != oldBytes.size()) return false;
      if (got.compare(0, slot, oldBytes, 0, slot) != 0) return false;
      if (got.compare(slot + slotSize, std::string::npos, oldBytes, slot + slotSize) != 0) {
        return false;
      }
      return SameExcept(contents, before, inPlace);
    };
    PackageFile r;
    const ResultCode code = r.OpenForReading(pkg(), kCode);
    if (code == kPackageNeedsRecovery) {  // recovery must give back the old state
      PackageFile w;
      ASSERT_EQ(w.Open(pkg(), kCode), kPackageOk);
      const Contents contents = ReadAll(w);
      std::string got = Get(pkg());
      got[20] = static_cast<char>(PackageHeader::kClean);
      EXPECT_TRUE(matchesOld(got, contents));
      ASSERT_TRUE(w.Close());
      return;
    }
    ASSERT_EQ(code, kPackageOk);
    const Contents contents = ReadAll(r);
    r.Close();
    const std::string got = Get(pkg());
    EXPECT_TRUE(matchesOld(got, contents) || (got == newBytes && contents == after));
  }
};

INSTANTIATE_TEST_SUITE_P(StorageModes, PackageCrashTest, testing::Values(0u, 1u));

TEST_P(PackageCrashTest, UpdateSurvivesACrashAtEveryCall) {
  Fixture();
  const std::string oldBytes = Get(pkg());
  fault::Arm({});
  const Model dry = Update(pkg());
  const uint64_t calls = fault::MutatingCalls();
  fault::Restart();
  ASSERT_TRUE(dry.committed);
  const std::string newBytes = Get(pkg());
  // The slot of e1 as the old directory has it.
  PackageFile r;
  ASSERT_EQ(r.OpenForReading(pkg(), kCode), kPackageOk);
  const bool rewrittenInPlace = r.entries()[1].offset == 24 + r.StoredSizeAt(0);
  r.Close();
  const uint32_t slot =
      24 + (mode() ? package_test::Deflate(kBefore[0].second).size() : kBefore[0].second.size());
  const uint32_t slotSize =
      mode() ? package_test::Deflate(kBefore[1].second).size() : kBefore[1].second.size();
  if (mode() == 0) {
    ASSERT_TRUE(rewrittenInPlace);
  }

  for (bool powerLoss : {false, true}) {
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(testing::Message() << (powerLoss ? "power loss" : "kill") << " at " << n);
      Fixture();
      fault::Arm({Fault::kCrash, n, powerLoss});
      Update(pkg());
      fault::Restart();
      ExpectOldOrNew(false, oldBytes, newBytes, kBefore, dry.contents, slot,
                     rewrittenInPlace ? slotSize : 0, rewrittenInPlace ? "e1" : "");
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(PackageCrashTest, CreateSurvivesACrashAtEveryCall) {
  fault::Arm({});
  const Model dry = CreateAndFill(pkg(), mode());
  const uint64_t calls = fault::MutatingCalls();
  fault::Restart();
  ASSERT_TRUE(dry.committed);
  ASSERT_EQ(dry.contents.size(), 3u);
  const std::string newBytes = Get(pkg());
  const std::string empty = Header("3.0", mode(), 24, 0xED) + std::string(4, '\0');
  for (bool powerLoss : {false, true}) {
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(testing::Message() << (powerLoss ? "power loss" : "kill") << " at " << n);
      for (const char* name : {"items.pak", "items.bak", "items.pak.new"}) {
        platform::DeleteFile(At(name));
      }
      fault::Arm({Fault::kCrash, n, powerLoss});
      CreateAndFill(pkg(), mode());
      fault::Restart();
      ExpectOldOrNew(true, empty, newBytes, {}, dry.contents, 0, 0, "");
      if (HasFatalFailure()) return;
    }
  }
}

// Failed, short and disk-full calls: whatever an operation reported is what the package holds
// once it opens again, and a Close that returned true committed everything.
TEST_P(PackageCrashTest, FailedCallsAreReportedAndRecoverable) {
  Fixture();
  fault::Arm({});
  Update(pkg());
  const uint64_t updateCalls = fault::MutatingCalls();
  fault::Restart();
  fault::Arm({});
  CreateAndFill(At("probe.pak"), mode());
  const uint64_t createCalls = fault::MutatingCalls();
  fault::Restart();

  for (Fault kind : {Fault::kFail, Fault::kShort, Fault::kDiskFull}) {
    for (bool create : {false, true}) {
      for (uint64_t n = 1; n <= (create ? createCalls : updateCalls); ++n) {
        SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(kind) << " at " << n
                                        << (create ? " in create" : " in update"));
        if (create) {
          platform::DeleteFile(pkg());
          platform::DeleteFile(At("items.bak"));
        } else {
          Fixture();
        }
        fault::Arm({kind, n});
        const Model m = create ? CreateAndFill(pkg(), mode()) : Update(pkg());
        fault::Restart();
        if (create && !platform::Exists(pkg())) {
          EXPECT_FALSE(m.committed);
          continue;
        }
        PackageFile p;
        ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
        const Contents got = ReadAll(p);
        const Contents& before = create ? Contents{} : kBefore;
        if (m.committed) {
          EXPECT_TRUE(SameExcept(got, m.contents, m.exempt));
        } else {
          EXPECT_TRUE(SameExcept(got, before, "e1") || SameExcept(got, m.contents, m.exempt));
        }
        ASSERT_TRUE(p.Close());
      }
    }
  }
}

// Recovery itself interrupted at every call, or failing there: the next Open still restores.
TEST_P(PackageCrashTest, RecoverySurvivesCrashesAndFailures) {
  auto leaveUnfinished = [&] {
    Fixture();
    PackageFile p;
    ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
    ASSERT_TRUE(p.AddEntry("new", "fresh", 5));
    ASSERT_TRUE(p.ReplaceEntry("e2", kLonger.data(), static_cast<uint32_t>(kLonger.size())));
    ASSERT_TRUE(p.MarkEntryDeleted("e0"));
  };  // dropped unclosed
  auto recover = [&] {
    PackageFile p;
    if (p.Open(pkg(), kCode) == kPackageOk) p.Close();
  };
  leaveUnfinished();
  fault::Arm({});
  recover();
  const uint64_t calls = fault::MutatingCalls();
  fault::Restart();
  const FaultPlan plans[] = {{Fault::kCrash, 0, false},
                             {Fault::kCrash, 0, true},
                             {Fault::kFail, 0},
                             {Fault::kShort, 0},
                             {Fault::kDiskFull, 0}};
  for (FaultPlan plan : plans) {
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(plan.fault)
                                      << (plan.power_loss ? " power loss" : "") << " at " << n);
      leaveUnfinished();
      plan.at_call = n;
      fault::Arm(plan);
      recover();
      fault::Restart();
      PackageFile p;
      ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
      EXPECT_EQ(ReadAll(p), kBefore);
      ASSERT_TRUE(p.Close());
      EXPECT_EQ(Get(pkg()), BuildPackage(3, kBefore, kCode, mode()));
    }
  }
}

}  // namespace
