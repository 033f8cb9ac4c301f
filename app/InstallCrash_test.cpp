// What matters most to players: an install interrupted at any write, by a crash or by a failing
// disk, and then run again ends with exactly the files and package contents of an
// uninterrupted install. A failure is never reported as success.
#include <gtest/gtest.h>

#include "app/InstallTestSupport.h"
#include "platform/FaultInjection.h"

namespace {

using platform::Fault;
using platform::fault::ScopedFault;

class InstallCrashTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    MakeStandardClientAndPatch();
    BuildInstaller();
    SaveGame();
    {
      ScopedFault count({Fault::kNone});
      ASSERT_TRUE(Install()) << message_;
      calls_ = platform::fault::MutatingCalls();
    }
    ExpectStandardResult();
    reference_ = Snapshot();
    ASSERT_GT(calls_, 20u);
  }

  // Runs again after an interrupted run; only a run interrupted after the new version was
  // recorded finds nothing left to do.
  void ExpectRerunCompletes(uint64_t call, bool allowLeftovers = false) {
    bool ok = Install();
    if (!ok) {
      EXPECT_EQ(message_, "当前版本高于升级包版本，不需要升级") << call;
    }
    ExpectReference("after an interruption at call " + std::to_string(call), allowLeftovers);
  }

  // Names what differs rather than printing whole files. A failing call may leave what its
  // failure is documented to leave: the repair marker when a backup could not be written, and
  // a stale backup beside a committed package when only its removal failed.
  void ExpectReference(const std::string& when, bool allowLeftovers = false) {
    std::map<std::string, std::string> now = Snapshot();
    for (const auto& [name, bytes] : reference_) {
      auto it = now.find(name);
      EXPECT_TRUE(it != now.end() && it->second == bytes) << when << ": " << name;
    }
    for (const auto& [name, bytes] : now) {
      const bool leftover =
          name == "repair.flg" || boost::filesystem::path(name).extension() == ".bak";
      EXPECT_TRUE(reference_.count(name) != 0 || (allowLeftovers && leftover))
          << when << ": extra " << name;
    }
  }

  uint64_t calls_ = 0;
  std::map<std::string, std::string> reference_;
};

TEST_F(InstallCrashTest, CrashAtAnyWriteThenRerunEndsAsAnUninterruptedRun) {
  for (uint64_t call = 1; call <= calls_; ++call) {
    RestoreGame();
    {
      ScopedFault crash({Fault::kCrash, call});
      EXPECT_FALSE(Install() && Snapshot() != reference_) << call;
    }
    ExpectRerunCompletes(call);
  }
}

// Power lost at any write: what was not flushed, or whose folder was not synced, is gone.
TEST_F(InstallCrashTest, PowerLossAtAnyWriteThenRerunEndsAsAnUninterruptedRun) {
  for (uint64_t call = 1; call <= calls_; ++call) {
    RestoreGame();
    {
      ScopedFault crash({Fault::kCrash, call, true});
      Install();
    }
    ExpectRerunCompletes(call);
  }
}

TEST_F(InstallCrashTest, FailingWriteIsReportedOrHarmless) {
  for (uint64_t call = 1; call <= calls_; ++call) {
    RestoreGame();
    bool ok;
    {
      ScopedFault fail({Fault::kFail, call});
      ok = Install();
    }
    if (ok) {
      ExpectReference("success reported after call " + std::to_string(call) + " failed", true);
    } else {
      EXPECT_EQ(ClientVersion(), "1.03") << call;
    }
    ExpectRerunCompletes(call, true);
  }
}

}  // namespace
