/*
 * Tests for PackageFile's open, create, entry-change and commit paths, each run against real files
 * in a temporary folder that the fixture provides. Packages are either built byte by byte with the
 * PackageTestSupport helpers or produced by PackageFile itself and then read back with Get, so
 * most checks compare whole files. The crash cases drop an object without Close and then reopen
 * it, and the fault-injection cases arm platform::fault before a call and Restart it afterwards,
 * so that later calls in the same test run normally.
 */
#include "package/PackageFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "package/PackageCode.h"
#include "package/PackageTestSupport.h"
#include "platform/FaultInjection.h"
#include "platform/TempDirTest.h"

namespace {

using package_test::BuildPackage;
using package_test::Contents;
using package_test::DirectoryBlock;
using package_test::Header;
using package_test::Put32;
using package_test::ReadAll;

const std::string kCode = "abc";

// Every test works on items.pak, whose backup path is items.bak in the same folder.
class PackageFileTest : public platform::TempDirTest {
 protected:
  std::string pkg() const { return At("items.pak"); }
  std::string bak() const { return At("items.bak"); }
  void PutPackage(const std::string& bytes) { Put(pkg(), bytes); }
};

TEST(PackageCodeTest, DirectoryKey) {
  struct Case {
    std::string code;
    std::vector<uint8_t> key;
  } cases[] = {
      {"", {}},
      {"x", {format::kFormatMask}},                  // the byte XOR itself XOR the mask
      {"abc", {0x6a, 0x6b, 0x68}},                   // the worked example
      {"ab", {'a' ^ 'b' ^ 0x6B, 'b' ^ 'b' ^ 0x6B}},  // even length: the later middle byte
      {std::string("ab\0cd", 5), {'a' ^ 'b' ^ 0x6B, 'b' ^ 'b' ^ 0x6B}},
  };
  // The table lists the two-byte keys in the opposite order, so they are swapped before being
  // compared.
  for (const Case& c : cases) {
    std::vector<uint8_t> want = c.key;
    if (want.size() == 2) std::swap(want[0], want[1]);
    EXPECT_EQ(ScramblePackageCode(c.code), want) << c.code;
  }
  // A code of 300 characters gives a key no longer than kMaxDirectoryKey.
  EXPECT_EQ(ScramblePackageCode(std::string(300, 'q')).size(), kMaxDirectoryKey);
}

TEST_F(PackageFileTest, OpenResultCodes) {
  const Contents one = {{"a.txt", "0123456789"}};
  const std::string good = BuildPackage(3, one, kCode);
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Each byte here is stored XORed with kFormatMask, so it is unmasked, checked for a lower-case
  // hex letter, moved to upper case by subtracting 32, and masked again.
  std::string upper = good;  // the stored digest in upper-case hexadecimal
  for (size_t i = 28; i < 60; ++i) {
    const char c = static_cast<char>(upper[i] ^ format::kFormatMask);
    if (c >= 'a' && c <= 'f') upper[i] = static_cast<char>((c - 32) ^ format::kFormatMask);
  }
  std::string huge = Header("1.0", 0, 24, 0xED);
  Put32(&huge, 0xFFFFFFF0);  // a directory size no deflate stream of 8 bytes can give
  huge += std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  // A version 1 entry record with a length prefix of 260, the 260 name bytes and 12 zero bytes.
  // One byte longer than the 259 that AddEntry still accepts, so the directory is refused.
  std::string longName;
  Put32(&longName, 260);
  longName += std::string(260, 'n') + std::string(12, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    ResultCode code;
  } cases[] = {
      {"valid", good, kPackageOk},
      {"20 bytes", good.substr(0, 20), kPackageUnreadable},
      {"magic", with(0, "PX"), kPackageInvalid},
      {"state 0x00", with(20, std::string(1, '\0')), kPackageInvalid},
      {"version 4.0", with(2, "4.0"), kPackageUnknownVersion},
      {"3.0 with a byte after its zero", with(5, "x"), kPackageUnknownVersion},
      {"data end inside the header", with(16, std::string("\x10\0\0\0", 4)), kPackageInvalid},
      {"3 bytes after the data end", Header("3.0", 0, 24, 0xED) + std::string(3, '\0'),
       kPackageInvalid},
      {"4 zero bytes after the data end", Header("3.0", 0, 24, 0xED) + std::string(4, '\0'),
       kPackageOk},
      {"data end beyond the file", with(16, std::string("\0\1\0\0", 4)), kPackageUnreadable},
      {"directory changed", with(good.size() - 1, "!"), kPackageUnreadable},
      {"upper-case digest", upper, kPackageUnreadable},
      {"directory size beyond any ratio", huge, kPackageUnreadable},
      {"name of 260 bytes", Header("1.0", 0, 24, 0xED) + DirectoryBlock(1, longName, ""),
       kPackageUnreadable},
      {"0xBE without a backup", with(20, "\xBE"), kPackageRecoveryFailed},
  };
  // Each case writes its bytes fresh, because a successful Open rewrites the package at Close.
  for (const Case& c : cases) {
    PutPackage(c.bytes);
    PackageFile p;
    EXPECT_EQ(p.Open(pkg(), kCode), c.code) << c.what;
    EXPECT_EQ(p.IsOpen(), c.code == kPackageOk) << c.what;
    // Close must return true both after a successful Open and on an object that never opened.
    EXPECT_TRUE(p.Close());
    // A recovery failure may touch the file, so only the other refusals are compared byte for
    // byte.
    if (c.code != kPackageOk && c.code != kPackageRecoveryFailed) {
      EXPECT_EQ(Get(pkg()), c.bytes) << c.what;  // a refused package is left as it was
    }
    // No result, success included, may leave a backup behind once Close has run.
    EXPECT_FALSE(platform::Exists(bak())) << c.what;
  }
  PackageFile p;
  EXPECT_EQ(p.Open(At("missing.pak"), kCode), kPackageCannotOpen);
  PutPackage(good);
  // The package code keys the directory block, so a wrong or empty code makes the directory
  // unreadable rather than invalid.
  EXPECT_EQ(p.Open(pkg(), "abd"), kPackageUnreadable);  // the wrong package code
  EXPECT_EQ(p.Open(pkg(), ""), kPackageUnreadable);
}

TEST_F(PackageFileTest, ReadsEveryVersionAndWritesThree) {
  const Contents contents = {
      {"Data\\A.txt", "alpha"}, {"b.bin", std::string(70000, 'b')}, {"c", ""}};
  // Every version and storage mode must read back the same contents and be rewritten as the same
  // 3.0 bytes.
  for (int version : {1, 2, 3}) {
    for (uint32_t mode : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " mode " << mode);
      PutPackage(BuildPackage(version, contents, kCode, mode));
      PackageFile p;
      ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
      EXPECT_EQ(p.version(), version);
      EXPECT_EQ(ReadAll(p), contents);
      // Name lookup ignores case, so the mixed-case spelling still finds entry 0.
      EXPECT_EQ(p.FindEntry("data\\a.TXT"), 0);
      EXPECT_EQ(p.FindEntry("b.bin"), 1);
      // While the update is open, header byte 20 holds 0xBE and the backup exists.
      EXPECT_EQ(Get(pkg())[20], '\xBE');
      EXPECT_TRUE(platform::Exists(bak()));
      ASSERT_TRUE(p.Close());
      // Written back as 3.0: what a by-hand 3.0 package of the same entries holds.
      EXPECT_EQ(Get(pkg()), BuildPackage(3, contents, kCode, mode));
      EXPECT_FALSE(platform::Exists(bak()));
      ASSERT_EQ(p.OpenForReading(pkg(), kCode), kPackageOk);
      EXPECT_EQ(ReadAll(p), contents);
      EXPECT_TRUE(p.Close());
    }
  }
}

TEST_F(PackageFileTest, EmptyPackageCodeWritesNoEncipherment) {
  const Contents contents = {{"a.txt", "0123456789"}};
  PutPackage(BuildPackage(2, contents, ""));
  PackageFile p;
  ASSERT_EQ(p.Open(pkg(), ""), kPackageOk);
  ASSERT_TRUE(p.Close());
  const std::string bytes = Get(pkg());
  EXPECT_EQ(bytes, BuildPackage(3, contents, ""));
  // Offset 34 is the 24-byte header plus the 10 data bytes. After it come the 4-byte directory
  // size and the 32-byte digest, then the zlib header bytes 78 9C.
  EXPECT_EQ(bytes.substr(34 + 4 + 32, 2), "\x78\x9c");  // a plain zlib stream after the digest
  ASSERT_EQ(p.Open(pkg(), ""), kPackageOk);
  EXPECT_EQ(ReadAll(p), contents);
  EXPECT_TRUE(p.Close());
}

TEST_F(PackageFileTest, CreateAndCloseLeavesTheEmptyPackage) {
  // Create must replace this file, whatever it holds.
  Put(pkg(), "whatever was here before");
  for (uint32_t mode : {0u, 1u}) {
    PackageFile p;
    ASSERT_EQ(p.Create(pkg(), mode, kCode), kPackageOk);
    EXPECT_TRUE(p.IsOpenForUpdate());
    // Right after Create the header is marked 0xBE with the data end at 24, the end of the header.
    EXPECT_EQ(Get(pkg()), Header("3.0", mode, 24, 0xBE));
    std::string initial;
    // The initial backup is the saved data end 24 followed by a zero 32-bit word.
    Put32(&initial, 24);
    Put32(&initial, 0);
    EXPECT_EQ(Get(bak()), initial);
    EXPECT_EQ(p.Create(pkg(), mode, kCode), kPackageCannotCreate);  // still open: refused
    ASSERT_TRUE(p.Close());
    // Closed, the package is the 0xED header followed by a 4-byte zero directory size. The "4 zero
    // bytes after the data end" case in OpenResultCodes accepts the same shape.
    EXPECT_EQ(Get(pkg()), Header("3.0", mode, 24, 0xED) + std::string(4, '\0'));
    // Neither the backup nor Create's temporary file may remain.
    EXPECT_EQ(List(dir_), "items.pak");
    EXPECT_TRUE(p.Close());  // closed: nothing to do
  }
}

TEST_F(PackageFileTest, OpenOnAnOpenObjectLeavesItUntouched) {
  PutPackage(BuildPackage(3, {{"a", "1"}}, kCode));
  Put(At("other.pak"), BuildPackage(3, {{"b", "2"}}, kCode));
  PackageFile p;
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  // A second Open must not close or redirect the update already in progress, so the later AddEntry
  // still lands in items.pak.
  EXPECT_EQ(p.Open(At("other.pak"), kCode), kPackageAlreadyOpen);
  EXPECT_EQ(p.path(), pkg());
  EXPECT_TRUE(p.AddEntry("c", "3", 1));
  ASSERT_TRUE(p.Close());
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  EXPECT_EQ(ReadAll(p), (Contents{{"a", "1"}, {"c", "3"}}));
  EXPECT_TRUE(p.Close());
}

// Every kind of entry change in one update, in both storage modes, checked after reopening.
TEST_F(PackageFileTest, EntryChanges) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    PackageFile p;
    ASSERT_EQ(p.Create(pkg(), mode, kCode), kPackageOk);
    // Exactly one slice of kChunk bytes, the boundary case of the sliced write.
    const std::string big(PackageFile::kChunk, 'x');
    std::string noisy(300000, '\0');
    // A byte pattern that compresses poorly, spanning three slices (300000 bytes over 131072-byte
    // slices).
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<char>(i * 7919 % 251);
    ASSERT_TRUE(p.AddEntry("empty", "", 0));
    // In mode 1 even an empty content is stored as an 8-byte zlib stream; in mode 0 it takes no
    // bytes.
    EXPECT_EQ(p.StoredSizeAt(0), mode == 1 ? 8u : 0u);
    ASSERT_TRUE(p.AddEntry("grow", "1234", 4));
    ASSERT_TRUE(p.AddEntry("shrink", "123456789", 9));
    ASSERT_TRUE(p.AddEntry("retire", "r", 1));
    ASSERT_TRUE(p.AddEntry("revive", "old", 3));
    ASSERT_TRUE(p.AddEntry("chunk", big.data(), PackageFile::kChunk));
    ASSERT_TRUE(p.AddEntry("noisy", noisy.data(), static_cast<uint32_t>(noisy.size())));
    ASSERT_TRUE(p.AddEntry("twice", "first", 5));
    ASSERT_TRUE(p.AddEntry("TWICE", "second", 6));
    // "twice" and "TWICE" are one name to the index, so the lookup returns the later entry, index
    // 8. Both records are still kept.
    EXPECT_EQ(p.FindEntry("twice"), 8);  // the newest of a name
    ASSERT_TRUE(p.Close());

    ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
    // The data end before this update, so offsets at or past it show an entry was appended.
    const uint32_t end = p.header().dataEnd;
    const uint32_t shrinkAt = p.entries()[2].offset;
    ASSERT_TRUE(p.ReplaceEntry("grow", "12345", 5));
    ASSERT_TRUE(p.ReplaceEntry("shrink", "1234", 4));
    ASSERT_TRUE(p.MarkEntryDeleted("retire"));
    EXPECT_EQ(p.FindEntry("retire"), 3);  // still found until Close
    ASSERT_TRUE(p.MarkEntryDeleted("revive"));
    // Replacing a retired entry appends its data and gives it a live offset again.
    ASSERT_TRUE(p.ReplaceEntry("revive", "new", 3));  // retired: appended, live again
    EXPECT_NE(p.entries()[4].offset, PackageEntry::kRetired);
    EXPECT_GE(p.entries()[4].offset, end);
    EXPECT_EQ(p.entries()[2].offset, shrinkAt) << "in place";
    EXPECT_GE(p.entries()[1].offset, end) << "appended";
    ASSERT_TRUE(p.Close());

    ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
    // The retired "retire" is dropped at Close, while "revive" keeps its place in the order.
    EXPECT_EQ(ReadAll(p), (Contents{{"empty", ""},
                                    {"grow", "12345"},
                                    {"shrink", "1234"},
                                    {"revive", "new"},
                                    {"chunk", big},
                                    {"noisy", noisy},
                                    {"twice", "first"},
                                    {"TWICE", "second"}}));
    EXPECT_TRUE(p.Close());
  }
}

TEST_F(PackageFileTest, InPlaceOrAppend) {
  PackageFile p;
  ASSERT_EQ(p.Create(pkg(), 0, kCode), kPackageOk);
  ASSERT_TRUE(p.AddEntry("a", "abcd", 4));
  ASSERT_TRUE(p.AddEntry("e", "", 0));
  // Entry "a" fills bytes 24 to 27, so the empty entry sits at 28.
  EXPECT_EQ(p.entries()[1].offset, 28u);
  EXPECT_EQ(p.header().dataEnd, 28u);  // an empty content does not move the data end
  ASSERT_TRUE(p.ReplaceEntryAt(0, "wxyz", 4));
  EXPECT_EQ(p.entries()[0].offset, 24u);
  EXPECT_EQ(p.header().dataEnd, 28u);
  // Four bytes fit the old slot at 24 and are written there. Five do not, so they are appended at
  // 28, moving the data end to 33.
  ASSERT_TRUE(p.ReplaceEntryAt(0, "wxyz!", 5));
  EXPECT_EQ(p.entries()[0].offset, 28u);
  EXPECT_EQ(p.header().dataEnd, 33u);
  ASSERT_TRUE(p.Close());

  // Mode 1 compares compressed lengths: more content that compresses no larger stays in place.
  ASSERT_EQ(p.Create(pkg(), 1, kCode), kPackageOk);
  // Eight noisy bytes compress to more than 64 repeated letters do, so the replacement fits the
  // old slot.
  const std::string noisy = "q8#Lz0!m";
  const std::string plain(64, 'a');
  ASSERT_TRUE(p.AddEntry("a", noisy.data(), 8));
  const uint32_t slot = p.StoredSizeAt(0);
  ASSERT_TRUE(p.ReplaceEntryAt(0, plain.data(), 64));
  EXPECT_LE(p.StoredSizeAt(0), slot);
  EXPECT_EQ(p.entries()[0].offset, 24u);
  ASSERT_TRUE(p.Close());
  ASSERT_EQ(p.OpenForReading(pkg(), kCode), kPackageOk);
  EXPECT_EQ(ReadAll(p), (Contents{{"a", plain}}));
}

TEST_F(PackageFileTest, RetiredEntriesAreDroppedAtClose) {
  PutPackage(BuildPackage(3, {{"a.txt", "0123456789"}, {"b", "B"}, {"c", "C"}}, kCode));
  PackageFile p;
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  // Deletion matches names without regard to case. An unknown name returns false.
  ASSERT_TRUE(p.MarkEntryDeleted("B"));
  EXPECT_FALSE(p.MarkEntryDeleted("zzz"));
  ASSERT_TRUE(p.Close());
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  // With "b" dropped at Close, "c" moves up to index 1.
  EXPECT_EQ(p.FindEntry("c"), 1);
  EXPECT_EQ(ReadAll(p), (Contents{{"a.txt", "0123456789"}, {"c", "C"}}));
  ASSERT_TRUE(p.MarkEntryDeleted("c"));
  ASSERT_TRUE(p.Close());
  // One entry named a.txt, offset 24, sizes 10: a directory of 21 bytes.
  EXPECT_EQ(Get(pkg()).substr(24 + 12, 4), std::string("\x15\0\0\0", 4));
}

TEST_F(PackageFileTest, RefusedOperations) {
  PackageFile p;
  const char data[] = "x";
  // A closed object refuses every write and finds nothing.
  EXPECT_FALSE(p.AddEntry("a", data, 1));
  EXPECT_FALSE(p.ReplaceEntry("a", data, 1));
  EXPECT_FALSE(p.ReplaceEntryAt(0, data, 1));
  EXPECT_FALSE(p.MarkEntryDeleted("a"));
  EXPECT_EQ(p.StoredSizeAt(0), 0u);
  EXPECT_EQ(p.FindEntry("a"), -1);

  PutPackage(BuildPackage(3, {{"a", "1"}}, kCode));
  const std::string before = Get(pkg());
  ASSERT_EQ(p.OpenForReading(pkg(), kCode), kPackageOk);  // inspection writes nothing
  EXPECT_FALSE(p.AddEntry("b", data, 1));
  EXPECT_FALSE(p.ReplaceEntryAt(0, data, 1));
  EXPECT_FALSE(p.MarkEntryDeleted("a"));
  EXPECT_TRUE(p.Close());
  EXPECT_EQ(Get(pkg()), before);

  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  EXPECT_FALSE(p.ReplaceEntry("b", data, 1));
  EXPECT_FALSE(p.ReplaceEntryAt(1, data, 1));
  EXPECT_EQ(p.StoredSizeAt(1), 0u);
  // Names of 260 bytes are refused at write time and 259 is accepted, matching the limit that
  // reading enforces.
  EXPECT_FALSE(p.AddEntry(std::string(260, 'n'), data, 1));  // could not be read back
  EXPECT_TRUE(p.AddEntry(std::string(259, 'n'), data, 1));
  // Null data with a nonzero size is refused, so only a and the 259-byte name are there after
  // reopening.
  EXPECT_FALSE(p.AddEntry("null", nullptr, 1));
  ASSERT_TRUE(p.Close());
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  EXPECT_EQ(p.entries().size(), 2u);
  EXPECT_TRUE(p.Close());

  // Create accepts storage mode 2, but no entry can be stored in it.
  ASSERT_EQ(p.Create(pkg(), 2, kCode), kPackageOk);  // an unknown storage mode stores nothing
  EXPECT_FALSE(p.AddEntry("a", data, 1));
  EXPECT_TRUE(p.Close());
}

TEST_F(PackageFileTest, BucketCountFollowsEntryCount) {
  for (int count : {1024, 1025}) {
    Contents contents;
    for (int i = 0; i < count; ++i) contents.emplace_back("e" + std::to_string(i), "");
    PutPackage(BuildPackage(3, contents, kCode));
    PackageFile p;
    ASSERT_EQ(p.OpenForReading(pkg(), kCode), kPackageOk);
    // 1024 entries get 256 buckets, while 1025 entries get 1024.
    EXPECT_EQ(p.nameIndex()->bucketCount(), count > 1024 ? 1024u : 256u);
    EXPECT_EQ(p.FindEntry("E1000"), 1000);
    EXPECT_TRUE(p.Close());
  }
}

// A process that ends inside an update (the object is dropped unclosed) leaves 0xBE and the
// backup; the next Open restores the entries and the length the package had before.
TEST_F(PackageFileTest, UnfinishedUpdateIsRestored) {
  const Contents contents = {{"a", "alpha"}, {"b", "beta"}};
  PutPackage(BuildPackage(3, contents, kCode));
  const std::string before = Get(pkg());
  {
    PackageFile p;
    ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
    ASSERT_TRUE(p.AddEntry("c", "gamma", 5));
    ASSERT_TRUE(p.ReplaceEntry("b", "longer beta", 11));
    ASSERT_TRUE(p.MarkEntryDeleted("a"));
  }
  ASSERT_EQ(Get(pkg())[20], '\xBE');
  PackageFile r;
  // Reading refuses a 0xBE package with 9 and keeps the backup for the recovering Open.
  EXPECT_EQ(r.OpenForReading(pkg(), kCode), kPackageNeedsRecovery);  // and changes nothing
  EXPECT_TRUE(platform::Exists(bak()));
  PackageFile p;
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  EXPECT_EQ(ReadAll(p), contents);
  ASSERT_TRUE(p.Close());
  // The append, the longer replacement (itself an append) and the deletion are all undone, byte
  // for byte.
  EXPECT_EQ(Get(pkg()), before);
  EXPECT_EQ(List(dir_), "items.pak");
}

TEST_F(PackageFileTest, DamagedBackupFailsRecoveryWithoutChange) {
  std::string saved;
  // A saved data end of 8 lies inside the 24-byte header. The second backup is only two bytes
  // long.
  Put32(&saved, 8);  // a saved data end inside the header
  Put32(&saved, 0);
  const std::string marked = BuildPackage(3, {{"a", "1"}}, kCode, 0, 0xBE);
  for (const std::string& backup : {saved, std::string("\x18\0", 2)}) {
    PutPackage(marked);
    Put(bak(), backup);
    PackageFile p;
    EXPECT_EQ(p.Open(pkg(), kCode), kPackageRecoveryFailed);
    EXPECT_FALSE(p.IsOpen());
    // A failed recovery must leave the marked package exactly as it was.
    EXPECT_EQ(Get(pkg()), marked);
  }
}

TEST_F(PackageFileTest, PackageNamedLikeItsBackupIsNotOverwritten) {
  // BackupPath turns items.BAK into items.bak. Open must fail with 17 and leave the package
  // unchanged.
  const std::string path = At("items.BAK");
  const std::string bytes = BuildPackage(3, {{"a", "1"}}, kCode);
  Put(path, bytes);
  PackageFile p;
  EXPECT_EQ(p.Open(path, kCode), kPackageBackupFailed);
  EXPECT_EQ(Get(path), bytes);
  EXPECT_EQ(PackageFile::BackupPath(At("x\\items.pak")), At("x\\items.bak"));
  // A path shorter than four characters gets ".bak" appended.
  EXPECT_EQ(PackageFile::BackupPath("ab"), "ab.bak");
}

TEST_F(PackageFileTest, AppendMayNotPassTheSizeLimit) {
  // A sparse package whose data end lies just below 2^31 - 1.
  const uint32_t end = PackageFile::kMaxPackageSize - 0x100;
  {
    std::ofstream out(pkg(), std::ios::binary);
    out << Header("3.0", 0, end, 0xED);
    // The seek leaves a sparse gap. The four zero bytes at the data end are an empty directory.
    out.seekp(end);
    out.write("\0\0\0\0", 4);
  }
  PackageFile p;
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  const std::string data(0x101, 'd');
  // 0x101 bytes would end one byte past kMaxPackageSize, so the append is refused and the data end
  // stays put.
  EXPECT_FALSE(p.AddEntry("a", data.data(), 0x101));
  EXPECT_EQ(p.header().dataEnd, end);
  // 0x100 bytes end exactly at the limit and are accepted. The directory block that Close must
  // then write would not fit.
  EXPECT_TRUE(p.AddEntry("b", data.data(), 0x100));
  EXPECT_FALSE(p.Close()) << "the directory block would pass the limit";
  EXPECT_TRUE(p.IsOpenForUpdate());
  EXPECT_TRUE(platform::Exists(bak()));
  // Only the header is read, not the whole sparse file.
  char header[24] = {};
  std::ifstream(pkg(), std::ios::binary).read(header, sizeof header);
  EXPECT_EQ(header[20], '\xBE');
}

TEST_F(PackageFileTest, FullDiskFailsTheAppendOnly) {
  PutPackage(BuildPackage(3, {{"a", "1"}}, kCode));
  PackageFile p;
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  platform::fault::Arm({platform::Fault::kDiskFull, 1});
  // While the fault is armed both appends fail, and neither leaves a record behind.
  EXPECT_FALSE(p.AddEntry("b", "2", 1));
  EXPECT_FALSE(p.ReplaceEntry("a", "22", 2));
  platform::fault::Restart();
  // After Restart the commit succeeds and holds only the original entry.
  ASSERT_TRUE(p.Close());
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  EXPECT_EQ(ReadAll(p), (Contents{{"a", "1"}}));
  EXPECT_TRUE(p.Close());
}

// A failed commit is reported, keeps the update open with its backup, and can be retried.
TEST_F(PackageFileTest, FailedCloseIsReportedAndRetried) {
  PutPackage(BuildPackage(3, {{"a", "1"}}, kCode));
  PackageFile p;
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  ASSERT_TRUE(p.AddEntry("b", "2", 1));
  // The directory write, the truncation, their flush, the header write and its flush.
  for (uint64_t call : {1, 2, 3, 4, 5}) {
    platform::fault::Arm({platform::Fault::kFail, call});
    EXPECT_FALSE(p.Close()) << call;
    platform::fault::Restart();
    EXPECT_TRUE(p.IsOpenForUpdate());
    EXPECT_EQ(Get(pkg())[20], '\xBE');
    EXPECT_TRUE(platform::Exists(bak()));
  }
  // With no fault armed, the retried Close commits the entry added before the failures.
  ASSERT_TRUE(p.Close());
  ASSERT_EQ(p.Open(pkg(), kCode), kPackageOk);
  EXPECT_EQ(ReadAll(p), (Contents{{"a", "1"}, {"b", "2"}}));
  EXPECT_TRUE(p.Close());
}

}  // namespace
