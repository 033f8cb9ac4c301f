/*
 * Exercises the File layer against a real temporary folder: reads and writes with their counts,
 * 64-bit seeks, truncation, dispositions and access, and share locks within one process and across
 * a forked child. It also covers the read-only rule, the refusal to open folders, backslash and
 * letter-case resolution, renames, deletes, and the volume and executable queries. Files are set
 * up with TempDirTest's Put and At and checked with Get, List or boost::filesystem.
 */
#include "platform/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/TempDirTest.h"

namespace platform {
namespace {

namespace fs = boost::filesystem;

class FileTest : public TempDirTest {};

TEST_F(FileTest, ReadWriteSeekSizeTruncate) {
  File f = File::Open(At("a.bin"), Access::kReadWrite, Share::kNone, Disposition::kCreateAlways);
  ASSERT_TRUE(f.IsOpen());
  // Starts nonzero, so the check below shows that Write really sets the count.
  uint32_t done = 99;
  ASSERT_TRUE(f.Write("0123456789", 10, &done));
  EXPECT_EQ(done, 10u);
  uint64_t size = 0, at = 0;
  ASSERT_TRUE(f.Size(&size));
  EXPECT_EQ(size, 10u);

  ASSERT_TRUE(f.Seek(3));
  char buf[16] = {};
  // After Seek(3) a four-byte read yields "3456" and leaves the position at 7.
  ASSERT_TRUE(f.Read(buf, 4, &done));
  EXPECT_EQ(std::string(buf, done), "3456");
  ASSERT_TRUE(f.Tell(&at));
  EXPECT_EQ(at, 7u);

  // A read past the end transfers what is there and is no failure; at the end it transfers none.
  ASSERT_TRUE(f.Read(buf, 16, &done));
  EXPECT_EQ(std::string(buf, done), "789");
  ASSERT_TRUE(f.Read(buf, 16, &done));
  EXPECT_EQ(done, 0u);

  ASSERT_TRUE(f.Seek(4));
  // Truncate cuts at the current position, 4, so the size drops from 10 to 4.
  ASSERT_TRUE(f.Truncate());
  ASSERT_TRUE(f.Size(&size));
  EXPECT_EQ(size, 4u);
  ASSERT_TRUE(f.Flush());

  // 64-bit positions: a seek past 4 GiB works, and writing there makes a sparse 64-bit size.
  const uint64_t far = (uint64_t{1} << 32) + 5;
  ASSERT_TRUE(f.Seek(far));
  ASSERT_TRUE(f.Tell(&at));
  EXPECT_EQ(at, far);
  ASSERT_TRUE(f.Write("x", 1, &done));
  ASSERT_TRUE(f.Size(&size));
  EXPECT_EQ(size, far + 1);
  // UINT64_MAX is above INT64_MAX, and Seek refuses that before calling lseek.
  EXPECT_FALSE(f.Seek(UINT64_MAX));
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  // After Close fd_ is -1, so Write and Read both fail at once.
  EXPECT_FALSE(f.Write("x", 1, &done));
  EXPECT_FALSE(f.Read(buf, 1, &done));
}

TEST_F(FileTest, DispositionsAndAccess) {
  EXPECT_FALSE(
      File::Open(At("none"), Access::kRead, Share::kRead, Disposition::kOpenExisting).IsOpen());
  EXPECT_FALSE(Exists(At("none")));

  Put(At("f"), "old content");
  {
    File f = File::Open(At("f"), Access::kWrite, Share::kNone, Disposition::kOpenExisting);
    ASSERT_TRUE(f.IsOpen());
    uint32_t done = 0;
    // OpenExisting keeps the content and writes from position 0, so "old" becomes "NEW".
    ASSERT_TRUE(f.Write("NEW", 3, &done));
    char c;
    EXPECT_FALSE(f.Read(&c, 1, &done));  // write-only
  }
  EXPECT_EQ(Get(At("f")), "NEW content");
  {
    // CreateAlways on an existing file truncates it to zero once the lock is held.
    File f = File::Open(At("f"), Access::kWrite, Share::kNone, Disposition::kCreateAlways);
    ASSERT_TRUE(f.IsOpen());
  }
  EXPECT_EQ(Get(At("f")), "");

  // Read access with CreateAlways truncates but still may not write.
  Put(At("f"), "again");
  File r = File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kCreateAlways);
  ASSERT_TRUE(r.IsOpen());
  uint32_t done = 0;
  // writable_ is false for read access, so Write and Truncate refuse even though the descriptor is
  // O_RDWR for the truncation.
  EXPECT_FALSE(r.Write("x", 1, &done));
  EXPECT_FALSE(r.Truncate());
  EXPECT_EQ(Get(At("f")), "");

  // A missing folder on the way is not created.
  EXPECT_FALSE(
      File::Open(At("no/f"), Access::kWrite, Share::kNone, Disposition::kCreateAlways).IsOpen());
}

// The move leaves the source with fd_ -1 and passes the descriptor, and with it the flock, to the
// target. A Share::kNone read holds an exclusive lock, so a shared reader fails while c is open.
TEST_F(FileTest, MoveTransfersOwnershipAndLock) {
  Put(At("f"), "x");
  File a = File::Open(At("f"), Access::kRead, Share::kNone, Disposition::kOpenExisting);
  File b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  File c;
  c = std::move(b);
  EXPECT_TRUE(c.IsOpen());
  EXPECT_FALSE(
      File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kOpenExisting).IsOpen());
  c = File();  // closing releases the lock
  EXPECT_TRUE(
      File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kOpenExisting).IsOpen());
}

// One row: how the first open is made, how the second is tried while the first is still held, and
// whether the second should succeed.
struct ShareCase {
  Access first_access;
  Share first_share;
  Access second_access;
  Share second_share;
  bool second_opens;
};

// Open takes a shared flock only for read access with Share::kRead and no create. Every other row
// takes an exclusive lock, and LOCK_NB makes the conflicting open fail at once, so only the first
// row opens twice.
TEST_F(FileTest, ShareModesWithinOneProcess) {
  const ShareCase cases[] = {
      {Access::kRead, Share::kRead, Access::kRead, Share::kRead, true},
      {Access::kRead, Share::kRead, Access::kRead, Share::kNone, false},
      {Access::kRead, Share::kRead, Access::kWrite, Share::kRead, false},
      {Access::kRead, Share::kNone, Access::kRead, Share::kRead, false},
      {Access::kReadWrite, Share::kNone, Access::kRead, Share::kRead, false},
      {Access::kWrite, Share::kNone, Access::kWrite, Share::kNone, false},
      // Sharing reading admits readers only; a writer that shares reading still excludes them.
      {Access::kWrite, Share::kRead, Access::kRead, Share::kRead, false},
      {Access::kWrite, Share::kRead, Access::kWrite, Share::kRead, false},
  };
  Put(At("f"), "keep");
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.first_access) << "/" << static_cast<int>(c.first_share)
                 << " then " << static_cast<int>(c.second_access) << "/"
                 << static_cast<int>(c.second_share));
    // first is destroyed at the end of each iteration, releasing its lock before the next row.
    File first = File::Open(At("f"), c.first_access, c.first_share, Disposition::kOpenExisting);
    ASSERT_TRUE(first.IsOpen());
    EXPECT_EQ(
        File::Open(At("f"), c.second_access, c.second_share, Disposition::kOpenExisting).IsOpen(),
        c.second_opens);
  }
  // A refused CreateAlways must not have truncated the file it could not lock.
  File holder = File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kOpenExisting);
  // The lock is taken before the truncation step, so the exclusive lock fails against the shared
  // holder first and the file is left alone.
  EXPECT_FALSE(
      File::Open(At("f"), Access::kWrite, Share::kNone, Disposition::kCreateAlways).IsOpen());
  EXPECT_EQ(Get(At("f")), "keep");
}

// Opens in a child process; its exit status says whether the open succeeded.
bool OpensInChild(const std::string& path, Access access, Share share) {
  // The child opens on its own, giving a new open file description, so its flock competes with the
  // parent's. _exit skips the exit handlers and static destructors in the child's copy of the test
  // process.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok = File::Open(path, access, share, Disposition::kOpenExisting).IsOpen();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that ends by a signal counts as a failed open.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In the parent, a read-write exclusive open shuts out a child's shared reader. A shared reader
// admits another reader but not a writer, and after Close a writer gets in.
TEST_F(FileTest, ShareModesAcrossProcesses) {
  Put(At("f"), "x");
  {
    File f = File::Open(At("f"), Access::kReadWrite, Share::kNone, Disposition::kOpenExisting);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_FALSE(OpensInChild(At("f"), Access::kRead, Share::kRead));
  }
  File reader = File::Open(At("f"), Access::kRead, Share::kRead, Disposition::kOpenExisting);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_TRUE(OpensInChild(At("f"), Access::kRead, Share::kRead));
  EXPECT_FALSE(OpensInChild(At("f"), Access::kWrite, Share::kRead));
  reader.Close();
  EXPECT_TRUE(OpensInChild(At("f"), Access::kWrite, Share::kNone));
}

TEST_F(FileTest, ReadOnlyFileRefusesWritingEvenToRoot) {
  Put(At("ro"), "precious");
  ASSERT_EQ(::chmod(At("ro").c_str(), 0444), 0);
  const struct {
    Access access;
    Disposition disposition;
  } refused[] = {{Access::kWrite, Disposition::kOpenExisting},
                 {Access::kReadWrite, Disposition::kOpenExisting},
                 {Access::kWrite, Disposition::kCreateAlways},
                 {Access::kRead, Disposition::kCreateAlways}};
  for (const auto& r : refused) {
    // "RO" folds to the existing "ro". With no write bit set, Open refuses any write access or
    // CreateAlways after fstat, before it takes a lock or truncates.
    EXPECT_FALSE(File::Open(At("RO"), r.access, Share::kNone, r.disposition).IsOpen());
  }
  // None of the refused opens truncated the file.
  EXPECT_EQ(Get(At("ro")), "precious");
  EXPECT_TRUE(
      File::Open(At("ro"), Access::kRead, Share::kNone, Disposition::kOpenExisting).IsOpen());
  // Any one write bit makes the file writable.
  ASSERT_EQ(::chmod(At("ro").c_str(), 0200), 0);
  // 0200 sets a write bit, so ReadOnlyBits no longer refuses.
  EXPECT_TRUE(
      File::Open(At("ro"), Access::kReadWrite, Share::kNone, Disposition::kOpenExisting).IsOpen());
}

TEST_F(FileTest, FolderCannotBeOpened) {
  ASSERT_TRUE(CreateDirectories(At("d")));
  for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
    // The kernel refuses a write open of a folder, and Open closes a read open again once fstat
    // sees a folder. CreateAlways first gets EEXIST and then goes through the same path.
    EXPECT_FALSE(File::Open(At("d"), access, Share::kRead, Disposition::kOpenExisting).IsOpen());
    EXPECT_FALSE(File::Open(At("d"), access, Share::kRead, Disposition::kCreateAlways).IsOpen());
  }
  EXPECT_TRUE(IsDirectory(At("d")));
  // DeleteFile uses unlink, which refuses a folder.
  EXPECT_FALSE(DeleteFile(At("d")));
}

TEST_F(FileTest, BackslashesAndLetterCase) {
  fs::create_directories(At("Data/Gfx"));
  Put(At("Data/Gfx/Tree.DDS"), "tree");

  // Windows-style concatenation: a POSIX root plus a backslash-led stored name.
  const std::string stored = dir_ + "\\data\\GFX\\tree.dds";
  // dir_ exists under its exact name, so only the later components are folded, each to the one
  // entry that matches it.
  EXPECT_EQ(ResolvePath(stored), At("Data/Gfx/Tree.DDS"));
  EXPECT_EQ(ResolvePath(dir_ + "\\DATA\\gfx\\new.txt"), At("Data/Gfx/new.txt"));
  // Folding stops at the first component with no match, so "Sub" and what follows keep the case
  // they were given, while "DATA" folds to "Data".
  EXPECT_EQ(ResolvePath(dir_ + "\\DATA\\Sub\\new.txt"), At("Data/Sub/new.txt"));
  EXPECT_TRUE(Exists(stored));
  EXPECT_TRUE(IsDirectory(dir_ + "\\dAtA"));
  EXPECT_FALSE(IsDirectory(stored));
  {
    File f = File::Open(stored, Access::kRead, Share::kRead, Disposition::kOpenExisting);
    ASSERT_TRUE(f.IsOpen());
    char buf[4];
    uint32_t done = 0;
    ASSERT_TRUE(f.Read(buf, 4, &done));
    EXPECT_EQ(std::string(buf, done), "tree");
  }

  // CreateAlways reuses the existing file under its own case rather than adding a twin.
  {
    // The path resolves to the existing "Tree.DDS", so the O_EXCL create gets EEXIST and the
    // existing file is opened and truncated.
    File f = File::Open(dir_ + "\\DATA\\gfx\\TREE.dds", Access::kWrite, Share::kNone,
                        Disposition::kCreateAlways);
    ASSERT_TRUE(f.IsOpen());
    uint32_t done = 0;
    ASSERT_TRUE(f.Write("new", 3, &done));
  }
  EXPECT_EQ(List(At("Data/Gfx")), "Tree.DDS");
  EXPECT_EQ(Get(At("Data/Gfx/Tree.DDS")), "new");

  // New names keep the case they were given; existing folders on the way keep theirs.
  File created = File::Open(dir_ + "\\data\\gfx\\Leaf.Dds", Access::kWrite, Share::kNone,
                            Disposition::kCreateAlways);
  ASSERT_TRUE(created.IsOpen());
  EXPECT_EQ(List(At("Data/Gfx")), "Leaf.Dds Tree.DDS");
  // "DATA" folds to "Data"; "Sound" and "Music" are new and keep their case.
  ASSERT_TRUE(CreateDirectories(dir_ + "\\DATA\\Sound\\Music"));
  EXPECT_TRUE(fs::is_directory(At("Data/Sound/Music")));
  EXPECT_TRUE(CreateDirectories(dir_ + "\\data\\sound"));  // already there
  EXPECT_EQ(List(At("Data")), "Gfx Sound");

  // The source folds to the existing Tree.DDS. In the target only the folder folds, to "Sound",
  // and the new name "Tree2.dds" keeps its case.
  ASSERT_TRUE(RenameFile(dir_ + "\\data\\gfx\\tree.dds", dir_ + "\\DATA\\SOUND\\Tree2.dds"));
  EXPECT_EQ(Get(At("Data/Sound/Tree2.dds")), "new");
  ASSERT_TRUE(DeleteFile(dir_ + "\\data\\sound\\tree2.DDS"));
  EXPECT_FALSE(Exists(At("Data/Sound/Tree2.dds")));
}

TEST_F(FileTest, CaseFoldingIsAsciiOnlyAndDeterministic) {
  // 0xB0 0x41 is one double-byte character; its trail byte must not fold to 0x61.
  Put(At("\xB0\x41.txt"), "gbk");
  // Trace: 0xB0 matches and starts a two-byte character, and the trail bytes 0x41 and 0x61 differ,
  // so there is no match and the path keeps its given name.
  EXPECT_EQ(ResolvePath(At("\xB0\x61.TXT")), At("\xB0\x61.TXT"));
  EXPECT_EQ(ResolvePath(At("\xB0\x41.TXT")), At("\xB0\x41.txt"));
  Put(At("Ab"), "1");
  Put(At("aB"), "2");
  // Both "Ab" and "aB" match "ab" ignoring case. FindFolded keeps the strcmp-least, and 'A' (0x41)
  // sorts before 'a' (0x61).
  EXPECT_EQ(ResolvePath(At("ab")), At("Ab"));  // the least of several candidates
  EXPECT_EQ(ResolvePath(At("aB")), At("aB"));  // an exact name always wins
}

TEST_F(FileTest, RenameDeleteExists) {
  Put(At("a"), "A");
  Put(At("b"), "B");
  ASSERT_TRUE(RenameFile(At("a"), At("b")));  // replaces the target
  EXPECT_FALSE(Exists(At("a")));
  EXPECT_EQ(Get(At("b")), "A");
  // "a" no longer exists after the rename, so a second rename fails, as does a second delete of
  // "b".
  EXPECT_FALSE(RenameFile(At("a"), At("c")));
  EXPECT_TRUE(DeleteFile(At("b")));
  EXPECT_FALSE(DeleteFile(At("b")));
  EXPECT_FALSE(Exists(At("b")));
  ASSERT_EQ(::symlink("nowhere", At("dangling").c_str()), 0);
  EXPECT_FALSE(Exists(At("dangling")));  // status follows the link
}

TEST_F(FileTest, SyncFreeSpaceExecutable) {
  // Only the parent folder has to exist: dir_ is synced though the named file is not there.
  EXPECT_TRUE(SyncParentDirectory(At("not-yet-there")));
  // "no/such" does not exist, so opening it as a folder fails.
  EXPECT_FALSE(SyncParentDirectory(At("no/such/file")));

  uint64_t here = 0, deep = 0;
  ASSERT_TRUE(FreeSpace(dir_, &here));
  EXPECT_GT(here, 0u);
  ASSERT_TRUE(FreeSpace(dir_ + "\\missing\\deeper\\file", &deep));  // nearest existing ancestor
  EXPECT_GT(deep, 0u);
  ASSERT_TRUE(FreeSpace("", &here));  // the current folder's volume

  const std::string exe = ExecutablePath();
  // ExecutablePath reads /proc/self/exe, so this expects the running test binary to be named
  // platform_test.
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_test");
  EXPECT_TRUE(Exists(exe));
}

}  // namespace
}  // namespace platform
