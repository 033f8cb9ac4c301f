/*
 * Exercises StagedFile in a temporary directory. Fault injection makes a chosen file call fail or
 * write short.
 */
#include "apply/StagedFile.h"

#include <gtest/gtest.h>

#include "platform/FaultInjection.h"
#include "platform/TempDirTest.h"

namespace {

using platform::Fault;
using platform::fault::ScopedFault;

class StagedFileTest : public platform::TempDirTest {};

TEST_F(StagedFileTest, CommitReplacesTheTargetWhole) {
  Put(At("a.txt"), "old");
  StagedFile file(At("a.txt"));
  ASSERT_TRUE(file.Create());
  ASSERT_TRUE(file.Write("new ", 4));
  // The target must keep its old content while the temporary file is being written.
  EXPECT_EQ(Get(At("a.txt")), "old") << "nothing visible before the commit";
  ASSERT_TRUE(file.Write("text", 4));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Get(At("a.txt")), "new text");
  // Only the target remains, so the temporary name was consumed by the rename.
  EXPECT_EQ(List(dir_), "a.txt");
}

TEST_F(StagedFileTest, AnyFailingCallLeavesTheOldFileAndNoTemporary) {
  // create, write, flush, rename: each fails in turn.
  for (uint64_t call = 1; call <= 4; ++call) {
    Put(At("a.txt"), "old");
    {
      StagedFile file(At("a.txt"));
      ScopedFault fault({Fault::kFail, call});
      // The && chain stops at the first failing call, leaving cleanup to the destructor.
      bool ok = file.Create() && file.Write("new", 3) && file.Commit();
      EXPECT_FALSE(ok) << call;
    }
    EXPECT_EQ(Get(At("a.txt")), "old") << call;
    EXPECT_EQ(List(dir_), "a.txt") << call;
  }
}

TEST_F(StagedFileTest, ShortWriteIsAFailure) {
  Put(At("a.txt"), "old");
  StagedFile file(At("a.txt"));
  ASSERT_TRUE(file.Create());
  // Armed only after Create has succeeded, so that the injected fault hits the Write.
  ScopedFault fault({Fault::kShort, 1});
  EXPECT_FALSE(file.Write("new text", 8));
}

}  // namespace
