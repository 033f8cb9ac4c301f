/*
 * Tests ReadFileList against hand-built lists. A fixture body of one 521-byte package record and
 * one 305-byte file record is wrapped in each list type and read back. Damaged lists must fail
 * with the expected code, and neither a damaged list nor a huge length word may cause an
 * allocation of 4 MiB or more.
 */
#include "Packs/FileList.h"

#include <gtest/gtest.h>

#include "Packs/FormatConstants.h"
#include "Packs/PackedBlock.h"
#include "builder/ByteFixture.h"
#include "builder/FormatWriters.h"
#include "builder/LargestAllocation.h"

namespace {

// One package and one file record, as a ".lst" body.
Bytes Body() {
  // The layout follows the reader: a count; for each package, two 260-byte text fields and a flag
  // byte; another count; for each file, a 260-byte name, an 8-byte size, an op byte, 32 checksum
  // bytes and a 4-byte extra.
  Bytes b;
  Put32(&b, 1);
  PutText(&b, "new.pak");
  PutText(&b, "\\data");
  b.push_back(1);
  Put32(&b, 1);
  PutText(&b, "\\data\\new\\a.dds");
  Put32(&b, 0x12345678);
  Put32(&b, 0x9);  // size 0x9'12345678
  b.push_back('+');
  PutText(&b, "0123456789abcdef0123456789abcdef", 32);
  Put32(&b, 77);
  return b;
}

// Callers of types 2 and 3 pass the ProgramId bytes already in stored form; type 1 passes none.
Bytes List(uint8_t type, const Bytes& id, const Bytes& body) {
  Bytes out = {'L', 'S', type};
  out.insert(out.end(), id.begin(), id.end());
  const Bytes block = MakePackedBlock(body.data(), body.size());
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

bool Read(const Bytes& list, FileListContent* out, ResultCode* code = nullptr) {
  PackStatus status;
  ReadFileList(list.data(), static_cast<uint32_t>(list.size()), out, &status);
  if (code) *code = status.code();
  return status.ok();
}

TEST(FileList, FixtureMatchesWriterAndReader) {
  const ProgramId id = {1, 2, 3, 4};
  const Bytes plainId = {1, 2, 3, 4};
  // Type 3 stores each id byte XORed with kFormatMask (0x6B), and the reader must turn them back
  // into 1, 2, 3, 4.
  const Bytes maskedId = {1 ^ 0x6B, 2 ^ 0x6B, 3 ^ 0x6B, 4 ^ 0x6B};
  FileEntry file;
  file.name = "\\data\\new\\a.dds";
  file.size = 0x912345678ull;
  file.op = '+';
  std::string sum = "0123456789abcdef0123456789abcdef";
  std::copy(sum.begin(), sum.end(), file.checksum.begin());
  file.extra = 77;
  const NewPackageEntry package{"new.pak", "\\data", 1};
  struct Case {
    int type;
    Bytes stored;
  } cases[] = {{1, {}}, {2, plainId}, {3, maskedId}};
  for (const Case& c : cases) {
    const Bytes expected = List(static_cast<uint8_t>(c.type), c.stored, Body());
    EXPECT_EQ(MakeFileList(ListForm::kLst, c.type, id, {package}, {file}), expected);
    FileListContent content;
    ASSERT_TRUE(Read(expected, &content)) << c.type;
    EXPECT_EQ(content.programId, c.type == 1 ? ProgramId{} : id);
    ASSERT_EQ(content.packages.size(), 1u);
    EXPECT_EQ(content.packages[0].name, "new.pak");
    EXPECT_EQ(content.packages[0].directory, "\\data");
    EXPECT_EQ(content.packages[0].flag, 1);
    ASSERT_EQ(content.files.size(), 1u);
    EXPECT_EQ(content.files[0].name, file.name);
    EXPECT_EQ(content.files[0].size, file.size);
    EXPECT_EQ(content.files[0].op, '+');
    EXPECT_EQ(content.files[0].checksum, file.checksum);
    EXPECT_EQ(content.files[0].extra, 77u);
  }
}

TEST(FileList, Damaged) {
  const Bytes body = Body();
  const Bytes good = List(2, {1, 2, 3, 4}, body);
  Bytes swapped = good;
  std::swap(swapped[0], swapped[1]);
  Bytes type4 = good;
  type4[2] = 4;
  Bytes noName = Body();
  // Offset 4 skips the package count, so the first name field becomes 260 bytes with no
  // terminator.
  std::fill(noName.begin() + 4, noName.begin() + 4 + 260, 'n');
  Bytes hugeFiles = Body();
  // Cutting after the count and one package record puts the new file count exactly where the
  // reader expects it.
  hugeFiles.resize(4 + 521);
  Put32(&hugeFiles, 0xFFFFFFFF);
  Bytes hugePackages;
  Put32(&hugePackages, 0x7FFFFFFF);
  struct Case {
    const char* what;
    Bytes list;
    ResultCode code;  // 0: any failure
  } cases[] = {
      {"swapped magic", swapped, kPackBadData},
      {"type 4", type4, kPackBadData},
      {"unterminated name", List(1, {}, noName), kPackBadData},
      {"file count beyond the body", List(1, {}, hugeFiles), kPackOutOfRange},
      {"package count beyond the body", List(1, {}, hugePackages), kPackOutOfRange},
      // Cut inside the checksum: the following 4 + 32 bytes would still fit the rest.
      {"record cut in its checksum", List(1, {}, Bytes(body.begin(), body.end() - 4 - 20)),
       kPackOutOfRange},
      {"empty body", List(1, {}, {}), kPackOutOfRange},
      {"corrupt stream",
       [&] {
         Bytes b = good;
         // Offset 7 skips "LS", the type and the four id bytes, and 4 more skip the length word,
         // so this flips the stream's fourth byte.
         b[7 + 4 + 3] ^= 0xFF;
         return b;
       }(),
       0},  // 7 in a feed or 1 while finishing, by where zlib notices
  };
  for (const Case& c : cases) {
    FileListContent content;
    ResultCode code = 0;
    LargestAllocation probe;
    EXPECT_FALSE(Read(c.list, &content, &code)) << c.what;
    if (c.code != 0) {
      EXPECT_EQ(code, c.code) << c.what;
    }
    // A damaged count or length word must never size a vector, so the largest allocation stays
    // below 4 MiB.
    EXPECT_LT(probe.bytes(), 4u << 20) << c.what;
  }
  // Every cut of a list fails, at every field boundary and inside every field.
  for (size_t keep = 0; keep < good.size(); ++keep) {
    FileListContent content;
    EXPECT_FALSE(Read(Bytes(good.begin(), good.begin() + keep), &content)) << keep;
  }
}

TEST(FileList, LengthWordOnlyReserves) {
  // A length word far above the body still yields the stream's real output.
  const Bytes body = Body();
  Bytes list = List(1, {}, body);
  // Type 1 has no ProgramId, so the length word starts at offset 3; it is remasked with the list's
  // last byte, which is the block's trailing byte.
  MaskLength(0xFFFFFF00u, list.back(), list.data() + 3);
  FileListContent content;
  LargestAllocation probe;
  ASSERT_TRUE(Read(list, &content));
  EXPECT_EQ(content.files.size(), 1u);
  EXPECT_LT(probe.bytes(), 4u << 20);
}

}  // namespace
