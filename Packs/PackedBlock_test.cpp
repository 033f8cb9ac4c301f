/*
 * Checks the packed-block helpers with fixed bytes for "hello", round trips of the length word and
 * of whole blocks at several sizes, and damaged blocks that UnpackBlock must refuse, leaving out
 * empty and the input unchanged.
 */
#include "Packs/PackedBlock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "Packs/FormatConstants.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kHelloStream = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9,
                            0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
// This is kHelloStream behind its masked length word. The key comes from the last byte 0x15, and
// because length 5 has zero upper bytes, the word is 5 ^ 0xB6 followed by the bare masks.
const Bytes kHelloBlock = {0xb3, 0x13, 0xb5, 0xf2, 0x78, 0x9c, 0xcb, 0x48, 0xcd,
                           0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
// Differs from kHelloBlock only in the first stream byte, which is XORed with the same key: 0x78 ^
// 0xB6 = 0xCE.
const Bytes kHelloEnz = {0xb3, 0x13, 0xb5, 0xf2, 0xce, 0x9c, 0xcb, 0x48, 0xcd,
                         0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};

Bytes Pattern(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    // A fixed-seed linear congruential step, so every run builds the same bytes: every seventh
    // byte takes the state's high byte, and the rest repeat i / 64 in runs of 64.
    x = x * 1103515245 + 12345;
    b[i] = static_cast<uint8_t>(i % 7 == 0 ? x >> 24 : i / 64);  // partly compressible
  }
  return b;
}

TEST(PackedBlock, WorkedExamples) {
  const uint8_t key = BlockKey(0x15);
  // 0x15 - 0x5F wraps to 0xB6 mod 256.
  EXPECT_EQ(key, 0xB6);
  // Byte 1 is 0xB6 ^ 0xA5 = 0x13, byte 2 rotates 0xB6 left by 3 to 0xB5, and byte 3 is 0xB6 + 0x3C
  // = 0xF2.
  const uint8_t kDerived[4] = {0xB6, 0x13, 0xB5, 0xF2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(format::LengthWordMask(key, i), kDerived[i]) << i;

  EXPECT_EQ(MakePackedBlock("hello", 5), kHelloBlock);
  EXPECT_EQ(MakeEnzBlob("hello", 5), kHelloEnz);
  EXPECT_EQ(EnzBlobFromStream(kHelloStream, 5), kHelloEnz);
  EXPECT_EQ(UnmaskLength(kHelloBlock.data(), kHelloBlock.size()), 5u);

  Bytes blob = kHelloEnz;
  EXPECT_EQ(UnmaskEnzBlob(blob.data(), blob.size()), 5u);
  EXPECT_EQ(Bytes(blob.begin() + 4, blob.end()), kHelloStream);

  Bytes out;
  ASSERT_TRUE(UnpackBlock(kHelloBlock.data(), kHelloBlock.size(), false, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
  ASSERT_TRUE(UnpackBlock(kHelloEnz.data(), kHelloEnz.size(), true, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
}

TEST(PackedBlock, LengthWordRoundTrips) {
  for (uint32_t length : {0u, 1u, 0x80u, 0x12345678u, 0xFFFFFFFFu}) {
    // 0x5F gives key 0 and 0x60 gives key 1, while 0x00 and 0xFF make the subtraction wrap.
    for (int trailing : {0x00, 0x15, 0x5F, 0x60, 0xFF}) {
      uint8_t block[6] = {0, 0, 0, 0, 0x78, static_cast<uint8_t>(trailing)};
      MaskLength(length, static_cast<uint8_t>(trailing), block);
      EXPECT_EQ(UnmaskLength(block, sizeof block), length) << length << " " << trailing;
    }
  }
  EXPECT_EQ(UnmaskLength(nullptr, 0), 0u);
  const uint8_t one[1] = {0x5F};  // key 0: the single byte is both length byte 0 and trailer
  EXPECT_EQ(UnmaskLength(one, 1), 0x5Fu);
}

TEST(PackedBlock, UnpackRoundTrips) {
  // Size 0 gives a length word of 0, so UnpackBlock hands zlib its spare byte instead of out's
  // data.
  for (size_t n : {0u, 1u, 1000u, 300000u}) {
    const Bytes content = Pattern(n);
    for (bool enz : {false, true}) {
      const Bytes block = enz ? MakeEnzBlob(content.data(), n) : MakePackedBlock(content.data(), n);
      ASSERT_GE(block.size(), 5u);
      // Prefilled so that stale contents would show if out were not replaced.
      Bytes out = {1, 2, 3};
      ASSERT_TRUE(UnpackBlock(block.data(), block.size(), enz, &out)) << n << enz;
      EXPECT_EQ(out, content);
    }
  }
}

// Each damaged form must be refused, and the block itself must not be touched.
TEST(PackedBlock, UnpackIsStrict) {
  const Bytes content = Pattern(5000);
  const Bytes good = MakePackedBlock(content.data(), content.size());
  ASSERT_GT(good.size(), 100u);
  auto relength = [](Bytes b, uint32_t length) {
    if (b.size() >= 5) MaskLength(length, b[b.size() - 1], b.data());
    return b;
  };
  Bytes junk = good;
  junk.push_back(0x00);  // a stray byte after the stream: also moves the key
  // Remasking with the new trailing byte keeps the length right, so only the stray byte is at
  // fault.
  junk = relength(junk, 5000);
  auto flip = [](Bytes b, size_t at, uint8_t bits) {
    if (at < b.size()) b[at] ^= bits;
    return b;
  };
  const Bytes corrupt = flip(good, good.size() / 2, 0x40);
  const Bytes badCheck = relength(flip(good, good.size() - 2, 1), 5000);  // Adler-32 trailer
  // Dropping the last byte changes the key as well, so the word is remasked to leave the cut as
  // the only fault.
  const Bytes truncated = relength(Bytes(good.begin(), good.end() - 1), 5000);
  const struct {
    const char* what;
    Bytes block;
    bool enz;
  } kCases[] = {
      {"length one short", relength(good, 4999), false},
      {"length one long", relength(good, 5001), false},
      {"length beyond any ratio", relength(good, 0xFFFFFFFF), false},
      {"trailing junk", junk, false},
      {"corrupt body", corrupt, false},
      {"bad checksum", badCheck, false},
      {"truncated", truncated, false},
      {"read as EnzBlob", good, true},
      {"EnzBlob read plain", MakeEnzBlob(content.data(), content.size()), false},
      {"four bytes", Bytes(good.begin(), good.begin() + 4), false},
      {"empty", Bytes(), false},
  };
  for (const auto& c : kCases) {
    const Bytes before = c.block;
    Bytes out = {9};
    EXPECT_FALSE(UnpackBlock(c.block.data(), c.block.size(), c.enz, &out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    // UnpackBlock unmasks an EnzBlob's first byte in a copy, so no case may alter the caller's
    // block.
    EXPECT_EQ(c.block, before) << c.what;
  }

  // Short blobs are left alone.
  uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_EQ(UnmaskEnzBlob(four, 4), 0u);
  EXPECT_EQ(four[3], 4);
  EXPECT_TRUE(EnzBlobFromStream({}, 0).empty());
}

}  // namespace
