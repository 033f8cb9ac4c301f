/*
 * Runs MemoryReader over a fixed seven-byte block and over an empty one. It checks little-endian
 * decoding and cursor advance, that a failed read leaves the cursor and the destination unchanged,
 * that counts near 2^32 are refused rather than wrapped, and that SeekTo stays within the block.
 */
#include "payload/MemoryReader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const uint8_t kBlock[7] = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC};

TEST(MemoryReader, ReadsLittleEndianAndAdvances) {
  MemoryReader r(kBlock, sizeof kBlock);
  uint32_t v = 0;
  ResultCode code = 99;
  r.ReadU32(&v, &code);
  EXPECT_EQ(code, kResultOk);
  // The first four bytes, read low byte first, give 0x04030201.
  EXPECT_EQ(v, 0x04030201u);
  EXPECT_EQ(r.position(), 4u);
  uint8_t b = 0;
  r.ReadU8(&b, &code);
  EXPECT_EQ(code, kResultOk);
  EXPECT_EQ(b, 0xAA);
  EXPECT_EQ(r.remaining(), 2u);
}

// Three bytes left: the 4-byte read fails without moving, and the 3 bytes are still there.
TEST(MemoryReader, FailedReadChangesNothing) {
  MemoryReader r(kBlock, sizeof kBlock);
  ASSERT_TRUE(r.SeekTo(4));
  uint32_t v = 0x5A5A5A5A;
  ResultCode code = 0;
  r.ReadU32(&v, &code);
  EXPECT_EQ(code, kResultOutOfRange);
  EXPECT_EQ(v, 0x5A5A5A5Au);
  EXPECT_EQ(r.position(), 4u);

  uint8_t dest[4] = {9, 9, 9, 9};
  r.ReadBytes(4, dest, &code);
  EXPECT_EQ(code, kResultOutOfRange);
  EXPECT_EQ(dest[0], 9);
  r.ReadBytes(3, dest, &code);
  EXPECT_EQ(code, kResultOk);
  EXPECT_EQ(std::memcmp(dest, kBlock + 4, 3), 0);
  EXPECT_EQ(r.remaining(), 0u);

  uint8_t b = 7;
  r.ReadU8(&b, &code);
  EXPECT_EQ(code, kResultOutOfRange);
  EXPECT_EQ(b, 7);
}

// Counts that would wrap the cursor around the address space are refused, not wrapped.
TEST(MemoryReader, HugeCountsNeverWrap) {
  MemoryReader r(kBlock, sizeof kBlock);
  ResultCode code = 0;
  uint8_t dest[1] = {5};
  // 8 is one past the seven bytes; the other two would overflow a cursor + n sum.
  for (uint32_t n : {0xFFFFFFFFu, 0xFFFFFFFCu, 8u}) {
    r.ReadBytes(n, dest, &code);
    EXPECT_EQ(code, kResultOutOfRange) << n;
    EXPECT_EQ(r.position(), 0u);
  }
  // A zero count succeeds even with a null destination, because ReadBytes skips the copy when
  // count is zero.
  r.ReadBytes(0, nullptr, &code);
  EXPECT_EQ(code, kResultOk);
}

TEST(MemoryReader, SeekStaysInsideTheBlock) {
  MemoryReader r(kBlock, sizeof kBlock);
  EXPECT_TRUE(r.SeekTo(7));
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_FALSE(r.SeekTo(8));
  EXPECT_EQ(r.position(), 7u);
  EXPECT_TRUE(r.SeekTo(0));

  // A null base with size zero is an empty block: offset zero is its end, so SeekTo(0) succeeds
  // and every read fails.
  MemoryReader empty(nullptr, 0);
  ResultCode code = 0;
  uint8_t b;
  empty.ReadU8(&b, &code);
  EXPECT_EQ(code, kResultOutOfRange);
  EXPECT_TRUE(empty.SeekTo(0));
  EXPECT_FALSE(empty.SeekTo(1));
}

}  // namespace
