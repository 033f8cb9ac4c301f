/*
 * Drives the File layer through the fault seam and checks what each armed plan does to it: which
 * calls count as mutating, how kFail, kShort, kDiskFull and kCrash hit the chosen call, and what a
 * simulated power loss undoes on restart. Each test arms a plan with fault::ScopedFault or
 * fault::Arm, runs a sequence of File calls, then reads the temporary folder back through
 * TempDirTest's Put, Get, List and At. FaultTest's TearDown calls fault::Restart so an armed plan
 * never carries into the next test. PowerLossTest arms a power-loss crash with no scheduled call
 * and sets it off by hand with fault::CrashNow.
 */
#include "platform/FaultInjection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/TempDirTest.h"

namespace platform {
namespace {

// True only when the whole string went out: under kShort, Write reports success with half the
// count, and this helper still calls that a failure.
bool WriteText(File& f, const std::string& text) {
  uint32_t done = 0;
  return f.Write(text.data(), static_cast<uint32_t>(text.size()), &done) && done == text.size();
}

class FaultTest : public TempDirTest {
 protected:
  void TearDown() override {
    fault::Restart();  // never leave the seam armed for the next test
    TempDirTest::TearDown();
  }

  // Read-write, exclusive, existing files only; opening for write counts as one mutating call.
  File OpenRw(const std::string& name) {
    return File::Open(At(name), Access::kReadWrite, Share::kNone, Disposition::kOpenExisting);
  }
  // Write-only CreateAlways creates or truncates the file, and counts as one mutating call either
  // way.
  File Create(const std::string& name) {
    return File::Open(At(name), Access::kWrite, Share::kNone, Disposition::kCreateAlways);
  }
};

// Each step runs once under kNone, which fails nothing but still counts. After each step the
// running count must equal the sum of the counted values so far. For example, after "truncate" it
// is 0 + 1 + 0 + 1 + 1 = 3. Read-only opens, reads, seeks, queries and Close add nothing, while a
// create with read access still adds one.
TEST_F(FaultTest, CountsExactlyTheMutatingCalls) {
  Put(At("f"), "data");
  ASSERT_TRUE(CreateDirectories(At("d")));
  File f;
  char buf[4];
  uint32_t done = 0;
  uint64_t n = 0;
  // Each step carries a label for the failure message, a lambda that captures the locals by
  // reference, and the number of mutating calls it should add. Comma expressions pack several
  // calls into one step.
  const struct {
    const char* what;
    std::function<void()> call;
    uint64_t counted;
  } steps[] = {
      {"read open",
       [&] { File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kOpenExisting); }, 0},
      {"write open", [&] { f = OpenRw("f"); }, 1},
      {"read, seek, tell, size", [&] { f.Read(buf, 4, &done), f.Seek(0), f.Tell(&n), f.Size(&n); },
       0},
      {"write", [&] { f.Write("x", 1, &done); }, 1},
      {"truncate", [&] { f.Truncate(); }, 1},
      {"flush", [&] { f.Flush(); }, 1},
      {"close", [&] { f.Close(); }, 0},
      {"create always",
       [&] { f = File::Open(At("g"), Access::kRead, Share::kNone, Disposition::kCreateAlways); },
       1},
      {"queries", [&] { Exists(At("g")), IsDirectory(At("d")), FreeSpace(dir_, &n); }, 0},
      {"sync", [&] { SyncParentDirectory(At("g")); }, 1},
      {"rename", [&] { RenameFile(At("g"), At("h")); }, 1},
      {"delete", [&] { DeleteFile(At("h")); }, 1},
      {"create folders", [&] { CreateDirectories(At("d/e")); }, 1},
  };
  fault::ScopedFault dry({Fault::kNone});
  uint64_t expected = 0;
  for (const auto& step : steps) {
    step.call();
    expected += step.counted;
    EXPECT_EQ(fault::MutatingCalls(), expected) << step.what;
  }
  // A plan without kCrash never reports a crash.
  EXPECT_FALSE(fault::Crashed());
}

// Five independent mutating calls on a file opened before arming.
std::vector<bool> RunFive(File& f, const std::string& folder) {
  // A braced list evaluates its elements left to right, so results[i - 1] belongs to mutating call
  // i.
  return {WriteText(f, "ab"), WriteText(f, "cd"), f.Flush(), CreateDirectories(folder),
          WriteText(f, "ef")};
}

TEST_F(FaultTest, FailHitsOnlyTheChosenCall) {
  for (uint64_t at = 1; at <= 5; ++at) {
    SCOPED_TRACE(at);
    Put(At("f"), "");
    // The file is opened before arming, so this open is not one of the five counted calls.
    File f = OpenRw("f");
    std::vector<bool> results;
    {
      // Counting starts at this arming, so `at` picks one of the calls inside RunFive, and every
      // other call must go through.
      fault::ScopedFault scoped({Fault::kFail, at});
      results = RunFive(f, At("d" + std::to_string(at)));
    }
    for (uint64_t i = 1; i <= 5; ++i) EXPECT_EQ(results[i - 1], i != at) << "call " << i;
  }
}

// kShort at call 2 halves the second write's count inside Write, from 4 to 2. That write succeeds
// with done 2, so only "ef" lands, while the calls around it transfer in full, giving "abcdefij".
TEST_F(FaultTest, ShortWriteReportsHalfAndOtherCallsFail) {
  Put(At("f"), "");
  File f = OpenRw("f");
  {
    fault::ScopedFault scoped({Fault::kShort, 2});
    uint32_t done = 0;
    ASSERT_TRUE(f.Write("abcd", 4, &done));
    EXPECT_EQ(done, 4u);
    ASSERT_TRUE(f.Write("efgh", 4, &done));  // success, but only half transferred
    EXPECT_EQ(done, 2u);
    ASSERT_TRUE(f.Write("ij", 2, &done));
    EXPECT_EQ(done, 2u);
  }
  EXPECT_EQ(Get(At("f")), "abcdefij");

  // Flush transfers no bytes, and MayMutate only accepts kGo, so a short verdict on Flush is a
  // plain failure. The second Flush is not the chosen call and succeeds.
  fault::ScopedFault scoped({Fault::kShort, 1});
  EXPECT_FALSE(f.Flush());
  EXPECT_TRUE(f.Flush());
}

// kDiskFull at call 2 leaves FreeSpace real until one mutating call has been made and reports 0
// after that. From the second call on every write fails, while CreateDirectories and Flush, which
// write nothing, still succeed.
TEST_F(FaultTest, DiskFullFailsWritesFromThenOn) {
  Put(At("f"), "");
  File f = OpenRw("f");
  uint64_t free_bytes = 0;
  {
    fault::ScopedFault scoped({Fault::kDiskFull, 2});
    ASSERT_TRUE(FreeSpace(dir_, &free_bytes));
    EXPECT_GT(free_bytes, 0u);
    EXPECT_TRUE(WriteText(f, "ok"));
    ASSERT_TRUE(FreeSpace(dir_, &free_bytes));
    EXPECT_EQ(free_bytes, 0u);
    EXPECT_FALSE(WriteText(f, "full"));
    EXPECT_TRUE(CreateDirectories(At("d")));  // only writes need room
    EXPECT_TRUE(f.Flush());
    EXPECT_FALSE(WriteText(f, "still full"));
  }
  // Only "ok" was written, and once the scope ends FreeSpace reports real space again.
  EXPECT_EQ(Get(At("f")), "ok");
  ASSERT_TRUE(FreeSpace(dir_, &free_bytes));
  EXPECT_GT(free_bytes, 0u);

  // With `at` 1 no call comes before the full disk, so FreeSpace already reads 0 before anything
  // is written.
  fault::ScopedFault scoped({Fault::kDiskFull, 1});  // full from the start
  ASSERT_TRUE(FreeSpace(dir_, &free_bytes));
  EXPECT_EQ(free_bytes, 0u);
  EXPECT_FALSE(WriteText(f, "x"));
}

// kCrash at call 2: the first write succeeds and the second fails and sets Crashed. Every later
// mutating call fails too, including the create, so "new" and "d" never appear. Reads are not
// blocked, but the exclusive lock held by f still shuts out a shared reader.
TEST_F(FaultTest, CrashStopsEveryLaterMutationButNotReads) {
  Put(At("f"), "");
  File f = OpenRw("f");
  {
    fault::ScopedFault scoped({Fault::kCrash, 2});
    EXPECT_TRUE(WriteText(f, "before"));
    EXPECT_FALSE(fault::Crashed());
    EXPECT_FALSE(WriteText(f, "at"));
    EXPECT_TRUE(fault::Crashed());
    EXPECT_FALSE(f.Flush());
    EXPECT_FALSE(f.Truncate());
    EXPECT_FALSE(Create("new").IsOpen());
    EXPECT_FALSE(RenameFile(At("f"), At("g")));
    EXPECT_FALSE(DeleteFile(At("f")));
    EXPECT_FALSE(CreateDirectories(At("d")));
    EXPECT_FALSE(SyncParentDirectory(At("f")));
    EXPECT_FALSE(Exists(At("new")));
    EXPECT_FALSE(Exists(At("d")));
    File r = File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kOpenExisting);
    EXPECT_FALSE(r.IsOpen());  // f still holds its exclusive lock
    // Close is not a mutating call, so it still works after the crash and releases the lock.
    f.Close();
    r = File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kOpenExisting);
    ASSERT_TRUE(r.IsOpen());
    char buf[8];
    uint32_t done = 0;
    ASSERT_TRUE(r.Read(buf, 8, &done));
    EXPECT_EQ(std::string(buf, done), "before");
  }
  // Without power loss the restarted process finds the disk as the crash left it.
  EXPECT_FALSE(fault::Crashed());
  EXPECT_EQ(Get(At("f")), "before");
  // Once the scope has ended, mutations go through again.
  File again = Create("new");
  EXPECT_TRUE(again.IsOpen());
}

// Arm passes 0 as the call, so no call triggers the crash, and true as the third field, which the
// tests below treat as power loss. CutPowerAndRestart crashes by hand, checks that the crash
// registered, and restarts, at which point whatever was not made durable is undone.
class PowerLossTest : public FaultTest {
 protected:
  // Everything set up before arming counts as durable.
  void Arm() { fault::Arm({Fault::kCrash, 0, true}); }
  void CutPowerAndRestart() {
    fault::CrashNow();
    ASSERT_TRUE(fault::Crashed());
    fault::Restart();
  }
};

// "AB" lands over "du" and is flushed, so "durable" becomes the 7 bytes "ABrable". "++" is then
// written at offset 7 and never flushed, so it is lost. "never" is truncated to 2 bytes without a
// flush and comes back whole. "recreated" is truncated by CreateAlways and rewritten without a
// flush, so "hello" returns.
TEST_F(PowerLossTest, FileDataSurvivesOnlyUpToItsLastFlush) {
  Put(At("flushed"), "durable");
  Put(At("never"), "original");
  Put(At("recreated"), "hello");
  Arm();
  File a = OpenRw("flushed");
  ASSERT_TRUE(WriteText(a, "AB"));
  ASSERT_TRUE(a.Flush());
  ASSERT_TRUE(a.Seek(7));
  ASSERT_TRUE(WriteText(a, "++"));
  File b = OpenRw("never");
  ASSERT_TRUE(b.Seek(2));
  ASSERT_TRUE(b.Truncate());
  File c = Create("recreated");  // truncation is a change like any write
  ASSERT_TRUE(WriteText(c, "bye"));
  CutPowerAndRestart();
  EXPECT_EQ(Get(At("flushed")), "ABrable");
  EXPECT_EQ(Get(At("never")), "original");
  EXPECT_EQ(Get(At("recreated")), "hello");
}

// "other" existed before arming, but it is never synced after "lost" is created, so "lost"
// vanishes even though it was flushed. The sync of dir_ makes "kept" durable, and the sync of
// "kept" names both of its files. "file" keeps its flushed data, while "empty" survives with no
// bytes.
TEST_F(PowerLossTest, NewFileNeedsItsFolderSynced) {
  ASSERT_TRUE(CreateDirectories(At("other")));
  Arm();
  File lost = Create("other/lost");  // flushed, but its name never reached the disk
  ASSERT_TRUE(WriteText(lost, "data"));
  ASSERT_TRUE(lost.Flush());
  ASSERT_TRUE(CreateDirectories(At("kept")));
  File kept = Create("kept/file");
  ASSERT_TRUE(WriteText(kept, "data"));
  ASSERT_TRUE(kept.Flush());
  File empty = Create("kept/empty");  // named durably, data never flushed
  ASSERT_TRUE(WriteText(empty, "data"));
  ASSERT_TRUE(SyncParentDirectory(At("kept/file")));
  ASSERT_TRUE(SyncParentDirectory(At("kept")));
  CutPowerAndRestart();
  EXPECT_EQ(List(At("other")), "");
  EXPECT_EQ(Get(At("kept/file")), "data");
  EXPECT_TRUE(Exists(At("kept/empty")));
  EXPECT_EQ(Get(At("kept/empty")), "");
}

TEST_F(PowerLossTest, UnsyncedRenamesAndDeletesAreUndone) {
  ASSERT_TRUE(CreateDirectories(At("u")) && CreateDirectories(At("s")));
  for (const char* folder : {"u", "s"}) {
    Put(At(std::string(folder) + "/from"), "FROM");
    Put(At(std::string(folder) + "/to"), "TO");
    Put(At(std::string(folder) + "/gone"), "GONE");
  }
  // A mode other than the default checks that restoring a deleted file also brings back its
  // permission bits. DeleteFile captures the file's image before unlink.
  ASSERT_EQ(::chmod(At("u/gone").c_str(), 0640), 0);
  Put(At("u/changed"), "v1");
  Arm();
  for (const char* folder : {"u", "s"}) {
    const std::string f = folder;
    ASSERT_TRUE(RenameFile(At(f + "/from"), At(f + "/to")));
    ASSERT_TRUE(DeleteFile(At(f + "/gone")));
  }
  // "changed" had "v1" before arming, so undoing the delete brings back "v1" and not the unflushed
  // "v2".
  File changed = OpenRw("u/changed");  // deleted while holding unflushed data
  ASSERT_TRUE(WriteText(changed, "v2"));
  ASSERT_TRUE(DeleteFile(At("u/changed")));
  // Only "s" is synced, so its rename and delete stand and only "to" is left, holding FROM's data.
  // Everything done in "u" is undone.
  ASSERT_TRUE(SyncParentDirectory(At("s/to")));
  CutPowerAndRestart();
  EXPECT_EQ(List(At("u")), "changed from gone to");
  EXPECT_EQ(Get(At("u/from")), "FROM");
  EXPECT_EQ(Get(At("u/to")), "TO");
  EXPECT_EQ(Get(At("u/gone")), "GONE");
  EXPECT_EQ(Get(At("u/changed")), "v1");
  struct stat st;
  ASSERT_EQ(::stat(At("u/gone").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(List(At("s")), "to");
  EXPECT_EQ(Get(At("s/to")), "FROM");
}

// The lower levels are synced into their parents, but the tree as a whole is not, so power loss
// removes it all and dir_ lists as empty.
TEST_F(PowerLossTest, UnsyncedFolderTakesItsContentsAlong) {
  Arm();
  ASSERT_TRUE(CreateDirectories(At("new/deep")));
  File f = Create("new/deep/file");
  ASSERT_TRUE(f.Flush());
  ASSERT_TRUE(SyncParentDirectory(At("new/deep/file")));
  ASSERT_TRUE(SyncParentDirectory(At("new/deep")));  // "new" itself is never synced into dir_
  CutPowerAndRestart();
  EXPECT_EQ(List(dir_), "");
}

// With false as the third field, CrashNow stops later mutations but undoes nothing, so the
// unflushed "new" and the unsynced "g" both remain.
TEST_F(PowerLossTest, WithoutPowerLossNothingIsRolledBack) {
  Put(At("f"), "old");
  {
    fault::ScopedFault scoped({Fault::kCrash, 0, false});
    File f = Create("f");
    ASSERT_TRUE(WriteText(f, "new"));
    File g = Create("g");
    fault::CrashNow();
  }
  EXPECT_EQ(Get(At("f")), "new");
  EXPECT_TRUE(Exists(At("g")));
}

// Replacing a file through a flushed temporary, a rename and a folder sync leaves the old or the
// new content wherever the power fails; without the flush a crash can leave an empty file.
std::string ReplaceContent(const std::string& dir, bool flush) {
  // The open is call 1, the write call 2, the optional Flush call 3, the rename call 4 and the
  // sync call 5. Close is not counted. The function returns the first step that failed, or "done".
  // The backslashes are turned into slashes by ResolvePath.
  File tmp =
      File::Open(dir + "\\target.tmp", Access::kWrite, Share::kNone, Disposition::kCreateAlways);
  if (!WriteText(tmp, "new content")) return "write";
  if (flush && !tmp.Flush()) return "flush";
  tmp.Close();
  if (!RenameFile(dir + "\\target.tmp", dir + "\\target")) return "rename";
  if (!SyncParentDirectory(dir + "\\target")) return "sync";
  return "done";
}

// A dry run counts the calls of a full replace, which is 5. Then a power-loss crash is scheduled
// at each call in turn. Up to call 5 the old content survives, and the create of target.tmp is
// undone along with the rename, so only "target" is listed.
TEST_F(PowerLossTest, CrashAtEveryCallOfAnAtomicReplace) {
  uint64_t calls = 0;
  {
    Put(At("target"), "old content");
    fault::ScopedFault dry({Fault::kNone});
    ASSERT_EQ(ReplaceContent(dir_, true), "done");
    calls = fault::MutatingCalls();
  }
  ASSERT_EQ(calls, 5u);
  // `at` runs one past the count, so in the last round no call reaches the crash and the replace
  // stands.
  for (uint64_t at = 1; at <= calls + 1; ++at) {
    SCOPED_TRACE(at);
    Put(At("target"), "old content");
    {
      fault::ScopedFault crash({Fault::kCrash, at, true});
      ReplaceContent(dir_, true);
    }
    EXPECT_EQ(List(dir_), "target");
    EXPECT_EQ(Get(At("target")), at <= calls ? "old content" : "new content");
  }

  Put(At("target"), "old content");
  {
    // Without the flush, the rename and the sync make the new name durable but not its data, so a
    // crash set off by hand leaves "target" empty.
    fault::ScopedFault crash({Fault::kCrash, 0, true});
    ASSERT_EQ(ReplaceContent(dir_, false), "done");
    fault::CrashNow();
  }
  EXPECT_EQ(Get(At("target")), "");
}

}  // namespace
}  // namespace platform
