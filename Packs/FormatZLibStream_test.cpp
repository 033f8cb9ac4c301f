#include "Packs/FormatZLibStream.h"

#include <gtest/gtest.h>

#include "Packs/PackedBlock.h"

namespace {

TEST(FormatZLibStream, ReadsTheUnmaskedLength) {
  const std::vector<uint8_t> block = MakePackedBlock("hello", 5);
  MemoryReader reader(block.data(), static_cast<uint32_t>(block.size()));
  PackStatus status;
  EXPECT_EQ(FormatZLibStreamReadHeader(&reader, &status), 5u);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_EQ(*reader.cursor(), 0x78);  // the stream's first byte

  // A wrong length word is read as it is: the header reader has no way to know.
  std::vector<uint8_t> lying = block;
  ASSERT_EQ(lying.size(), 17u);
  MaskLength(77, lying[16], lying.data());
  MemoryReader again(lying.data(), static_cast<uint32_t>(lying.size()));
  EXPECT_EQ(FormatZLibStreamReadHeader(&again, &status), 77u);
  EXPECT_TRUE(status.ok());
}

// Exactly four bytes is a length word whose last byte is also the trailing byte.
TEST(FormatZLibStream, ShortBlocks) {
  const uint8_t bytes[4] = {0x5F ^ 0x01, 0xA5, 0x00, 0x7F};
  for (uint32_t size = 0; size < 4; ++size) {
    MemoryReader reader(bytes, size);
    PackStatus status;
    EXPECT_EQ(FormatZLibStreamReadHeader(&reader, &status), 0u) << size;
    EXPECT_EQ(status.code(), kPackOutOfRange) << size;
    EXPECT_EQ(status.trail().size(), 1u) << size;
    EXPECT_EQ(reader.position(), 0u) << size;
  }
  MemoryReader reader(bytes, 4);
  PackStatus status;
  FormatZLibStreamReadHeader(&reader, &status);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(reader.remaining(), 0u);
}

}  // namespace
