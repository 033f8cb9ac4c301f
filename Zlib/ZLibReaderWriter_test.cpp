#include "Zlib/ZLibReaderWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t W = ZLibReaderWriter::kWindow;

Bytes Noise(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  for (auto& c : b) {
    seed = seed * 1664525 + 1013904223;
    c = static_cast<uint8_t>(seed >> 24);
  }
  return b;
}

Bytes Deflate(const Bytes& content, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(content.size());
  Bytes stream(size);
  EXPECT_EQ(compress2(stream.data(), &size, content.data(), content.size(), level), Z_OK);
  stream.resize(size);
  return stream;
}

// Stored (level 0) noise whose zlib stream is exactly `streamSize` bytes long.
Bytes StreamOfSize(size_t streamSize, Bytes* content) {
  size_t n = streamSize;
  for (;;) {
    *content = Noise(n);
    Bytes stream = Deflate(*content, 0);
    if (stream.size() == streamSize) return stream;
    n -= stream.size() - streamSize;
  }
}

struct Outcome {
  PackStatus status;
  OutputBuffer out;
  uint32_t inputLeft;
};

Outcome Inflate(const Bytes& stream, uint32_t count, Bytes initial = {0}, size_t reserve = 0) {
  Outcome o;
  o.out.bytes() = std::move(initial);
  o.out.bytes().reserve(reserve);
  MemoryReader in(stream.data(), static_cast<uint32_t>(stream.size()));
  ZLibReaderWriter::Inflate(count, &o.out, &in, &o.status);
  o.inputLeft = in.remaining();
  return o;
}

Outcome Inflate(const Bytes& stream) {
  return Inflate(stream, static_cast<uint32_t>(stream.size()));
}

// Input sizes on both sides of the 1 MiB slice, outputs across several windows, and an empty
// result, which keeps the vector's one byte as its caller expects.
TEST(ZLibReaderWriter, InflatesAcrossSlicesAndWindows) {
  Bytes exact, plusOne;
  const Bytes streams[] = {StreamOfSize(W, &exact), StreamOfSize(W + 1, &plusOne)};
  EXPECT_EQ(Inflate(streams[0]).out.bytes(), exact);
  EXPECT_EQ(Inflate(streams[1]).out.bytes(), plusOne);

  for (size_t n : {size_t{1}, size_t{W} - 1, size_t{W}, size_t{W} + 1, 3 * size_t{W} + 17}) {
    Bytes content(n, 'z');
    for (size_t i = 0; i < n; i += 4099) content[i] = static_cast<uint8_t>(i);
    Outcome o = Inflate(Deflate(content));
    ASSERT_TRUE(o.status.ok()) << n;
    EXPECT_EQ(o.out.cursor(), n);
    EXPECT_EQ(o.out.bytes(), content) << n;
  }

  Outcome empty = Inflate(Deflate({}));
  ASSERT_TRUE(empty.status.ok());
  EXPECT_EQ(empty.out.bytes().size(), 1u);
  EXPECT_EQ(empty.out.cursor(), 0u);
}

// Output goes at the cursor, after what the caller keeps; what follows the stream is not read
// as part of it, and a reserved vector is filled in place.
TEST(ZLibReaderWriter, AppendsAtCursorWithinReservedCapacity) {
  const Bytes content = Noise(2 * W + 5);
  Bytes stream = Deflate(content, 1);
  const uint32_t count = static_cast<uint32_t>(stream.size());
  stream.insert(stream.end(), {0xDE, 0xAD});

  Outcome o;
  o.out.bytes() = {'a', 'b', 'c'};
  o.out.bytes().reserve(3 + content.size());
  const uint8_t* data = o.out.bytes().data();
  o.out.set_cursor(3);
  MemoryReader in(stream.data(), static_cast<uint32_t>(stream.size()));
  ZLibReaderWriter::Inflate(count, &o.out, &in, &o.status);
  ASSERT_TRUE(o.status.ok());
  EXPECT_EQ(o.out.bytes().data(), data);  // never moved
  EXPECT_EQ(o.out.cursor(), 3 + content.size());
  EXPECT_EQ(in.remaining(), 2u);
  EXPECT_EQ(Bytes(o.out.bytes().begin(), o.out.bytes().begin() + 3), Bytes({'a', 'b', 'c'}));
  EXPECT_TRUE(std::equal(content.begin(), content.end(), o.out.bytes().begin() + 3));

  // The pair then reads the output back, refusing to pass its end.
  o.out.set_cursor(3);
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  uint8_t u8 = 0;
  ResultCode code;
  o.out.ReadU32(&u32, &code);
  EXPECT_EQ(code, kResultOk);
  EXPECT_EQ(u32,
            uint32_t{content[0]} | content[1] << 8 | content[2] << 16 | uint32_t{content[3]} << 24);
  o.out.set_cursor(o.out.bytes().size() - 8);
  o.out.ReadU64(&u64, &code);
  EXPECT_EQ(code, kResultOk);
  o.out.ReadU8(&u8, &code);
  EXPECT_EQ(code, kResultOutOfRange);
  o.out.set_cursor(o.out.bytes().size() + 10);
  o.out.ReadU8(&u8, &code);
  EXPECT_EQ(code, kResultOutOfRange);
}

TEST(ZLibReaderWriter, Failures) {
  const Bytes content = Noise(3 * W / 2);
  const Bytes good = Deflate(content);
  Bytes badHeader = good;
  badHeader[0] ^= 1;  // header check fails at once
  Bytes badBlockType = good;
  badBlockType[2] |= 0x06;  // first block of reserved type 3
  Bytes badCheck = good;
  badCheck.back() ^= 1;  // found only after all input went in
  Bytes small = Deflate(Bytes(100, 'q'));
  small.back() ^= 1;
  const Bytes truncated(good.begin(), good.end() - 3);
  const Bytes cutShort(good.begin(), good.begin() + W + 100);  // second slice ends mid-stream
  const uint32_t whole = static_cast<uint32_t>(good.size());
  const struct {
    const char* what;
    const Bytes& stream;
    uint32_t count;
    ResultCode code;
  } kCases[] = {
      {"bad header", badHeader, whole, kPackBadData},
      {"reserved block type", badBlockType, whole, kPackBadData},
      {"bad checksum, large", badCheck, whole, kPackZlibFailed},
      {"bad checksum, small", small, static_cast<uint32_t>(small.size()), kPackZlibFailed},
      {"truncated", truncated, static_cast<uint32_t>(truncated.size()), kPackZlibFailed},
      {"cut after a slice", cutShort, static_cast<uint32_t>(cutShort.size()), kPackZlibFailed},
      {"count beyond the input", good, whole + 1, kPackOutOfRange},
      {"count far beyond the input", good, 0xFFFFFFFF, kPackOutOfRange},
      {"no input", good, 0, kPackZlibFailed},
  };
  for (const auto& c : kCases) {
    Outcome o = Inflate(c.stream, c.count);
    EXPECT_EQ(o.status.code(), c.code) << c.what;
    EXPECT_FALSE(o.status.ok()) << c.what;
  }
}

}  // namespace
