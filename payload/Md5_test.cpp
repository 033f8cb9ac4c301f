#include "payload/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Hex(const void* data, uint32_t length) {
  char out[kMd5HexSize];
  std::memset(out, 'x', sizeof out);
  Md5Hex(length, data, out);
  EXPECT_EQ(out[32], '\0');
  return std::string(out, 32);
}

TEST(Md5, Rfc1321Suite) {
  const struct {
    const char* text;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Hex(c.text, static_cast<uint32_t>(std::strlen(c.text))), c.digest) << c.text;
}

// Lengths around the 64-byte padding edge and the 1 KiB slices: the sliced one-call digest, the
// incremental form fed in uneven pieces, and a byte-at-a-time feed must all agree.
TEST(Md5, SlicingDoesNotChangeTheDigest) {
  std::vector<uint8_t> data(4100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  for (uint32_t n : {55u, 56u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 2048u, 4100u}) {
    std::string whole = Hex(data.data(), n);

    Md5 pieces;
    for (uint32_t at = 0, step = 1; at < n; at += step, step = step * 3 % 97 + 1)
      pieces.Update(data.data() + at, std::min(step, n - at));
    char out[kMd5HexSize];
    pieces.FinishHex(out);
    EXPECT_EQ(whole, out) << n;

    Md5 bytes;
    for (uint32_t i = 0; i < n; ++i) bytes.Update(&data[i], 1);
    bytes.FinishHex(out);
    EXPECT_EQ(whole, out) << n;
  }
  // A known digest for a length past one slice, so that agreement is not agreement in error.
  std::string million_a(1000000, 'a');
  EXPECT_EQ(Hex(million_a.data(), 1000000), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
