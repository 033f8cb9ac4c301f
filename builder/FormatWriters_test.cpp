/*
 * Checks that the writers refuse inputs their formats cannot hold, and pins the package-code
 * scrambling to fixed bytes.
 */
#include "builder/FormatWriters.h"

#include <gtest/gtest.h>

#include "builder/PayloadWriter.h"

namespace {

// What the readers could never read back is refused at writing time.
TEST(FormatWriters, RefuseWhatReadersCannotRead) {
  ManifestEntry entry;
  // 259 bytes leave room for the terminator in a 260-byte field; 260 bytes do not.
  EXPECT_TRUE(MakeManifestEntry(std::string(259, 'n'), "", 0, &entry));
  EXPECT_FALSE(MakeManifestEntry(std::string(260, 'n'), "", 0, &entry));
  EXPECT_FALSE(MakeManifestEntry("a.pak", std::string(260, 'f'), 0, &entry));
  EXPECT_TRUE(MakeClientManifest(4, {}, {}).empty());

  const FileEntry longName{std::string(260, 'n'), 0, '+', {}, 0};
  EXPECT_TRUE(MakeFileList(ListForm::kLst, 1, {}, {}, {longName}).empty());
  EXPECT_TRUE(MakeFileList(ListForm::kLst, 4, {}, {}, {}).empty());
  // The .inf form still checks field sizes, here a 300-byte directory, even though it ignores the
  // type.
  EXPECT_TRUE(
      MakeFileList(ListForm::kInf, 1, {}, {{"a.pak", std::string(300, 'd'), 0}}, {}).empty());
  EXPECT_TRUE(MakeConfigPatch(std::string(50, '1')).empty());

  std::vector<uint8_t> out;
  PayloadWriter tooLongVersion;
  tooLongVersion.AddVersion(std::string(25, '1'));
  EXPECT_FALSE(tooLongVersion.Build(0, &out));
  PayloadWriter badName;
  badName.AddFile(std::string(260, 'n'), {});
  EXPECT_FALSE(badName.Build(0, &out));
  PayloadWriter beyond4GiB;
  beyond4GiB.AddFile("\\a", {1});
  // An image of 2^32 bytes puts the first file's offset past the 32-bit table field.
  EXPECT_FALSE(beyond4GiB.Build(uint64_t{1} << 32, &out));
  PayloadWriter kind3;
  kind3.SetKind(3);
  EXPECT_FALSE(kind3.Build(0, &out));
}

TEST(FormatWriters, ScrambleCode) {
  // "abc" is swapped to "cba" before masking. A single character is only masked, and an empty code
  // stays empty.
  EXPECT_EQ(PayloadWriter::ScrambleCode("abc"), (std::vector<uint8_t>{0xfe, 0xff, 0xfc}));
  EXPECT_EQ(PayloadWriter::ScrambleCode("k"), (std::vector<uint8_t>{'k' ^ 0x9D}));
  EXPECT_TRUE(PayloadWriter::ScrambleCode("").empty());
}

}  // namespace
