/*
 * MD5 producing 32 lowercase hex characters and a terminator. Md5 keeps the four-word state, a
 * 64-byte buffer and the total byte count. Update completes the buffered block, then passes whole
 * blocks from the caller's memory to Compress. FinishHex pads with 0x80, zeros and the bit length,
 * then formats the state. FinishHex changes the state, so each digest needs a fresh Md5, as Md5Hex
 * makes.
 */
#include "payload/Md5.h"

#include <cstring>

namespace {

// The memcpy handles input of any alignment. MD5 words are little-endian, so they are swapped only
// on big-endian hosts.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

// Every shift used below lies between 4 and 23, so 32 - s is never 32, which would be an undefined
// shift.
inline uint32_t Rotl(uint32_t x, int s) { return x << s | x >> (32 - s); }

// Each step waits on the previous step's result b, the first argument of F, H and I; the forms
// are chosen so that b enters last. The message word and constant go in first, off that path.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// H is grouped as x ^ (y ^ z), so that x, the previous b, enters last.
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Each step computes a = b + rotl(a + x + t + f(b, c, d), s), with the sum split so that f comes
// after x and t.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += (x) + (t);                      \
  (a) += f((b), (c), (d));               \
  (a) = Rotl((a), (s)) + (b)
// G(b, c, d) = (b & d) | (c & ~d): the halves never share a bit, so | can be +.
#define MD5_STEP_G(a, b, c, d, x, t, s) \
  (a) += (x) + (t) + ((c) & ~(d));      \
  (a) += (b) & (d);                     \
  (a) = Rotl((a), (s)) + (b)

// Works through blocks of 64 bytes. Zero blocks leave state as it was, and the state is held in
// locals across all blocks.
void Compress(uint32_t state[4], const uint8_t* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks != 0; --blocks, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Load32(p + 4 * i);
    // These are kept for adding back at the end of the block.
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // Round one takes the words in order, with shifts 7, 12, 17 and 22, rotating the roles of a,
    // d, c and b.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // Round two takes word (1 + 5i) mod 16: 1, 6, 11, 0 and so on.
    MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
    MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
    MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Round three takes word (5 + 3i) mod 16: 5, 8, 11, 14 and so on.
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // Round four takes word 7i mod 16: 0, 7, 14, 5 and so on.
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP_G
#undef MD5_STEP
#undef MD5_I
#undef MD5_H
#undef MD5_F

}  // namespace

// These are the standard MD5 starting words. length_ and buffer_ are initialised where they are
// declared.
Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Transform(const uint8_t* block) { Compress(state_, block, 1); }

void Md5::Update(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // This counts the bytes left in the buffer from earlier calls. Example: after 70 bytes, used is
  // 6, and 58 more bytes complete the block.
  size_t used = length_ & 63;
  length_ += length;
  if (used != 0) {
    size_t take = 64 - used;
    // Too little to fill the block: the bytes are kept for a later call.
    if (length < take) {
      std::memcpy(buffer_ + used, p, length);
      return;
    }
    std::memcpy(buffer_ + used, p, take);
    Transform(buffer_);
    p += take;
    length -= take;
  }
  // Whole blocks straight from the caller's memory: no copy on the hot path.
  Compress(state_, p, length / 64);
  p += length & ~size_t{63};
  length &= 63;
  if (length != 0) std::memcpy(buffer_, p, length);
}

void Md5::FinishHex(char* out) {
  // The bit length is taken modulo 2^64, as MD5 stores it.
  uint64_t bits = length_ << 3;
  size_t used = length_ & 63;
  // used is at most 63, so the marker always fits.
  buffer_[used++] = 0x80;
  // The 8-byte length needs bytes 56 to 63. Example: 60 bytes of data give a used count of 61
  // after the marker, so a second block is padded. With 55 bytes the count is 56, and everything
  // fits in one block.
  if (used > 56) {
    std::memset(buffer_ + used, 0, 64 - used);
    Transform(buffer_);
    used = 0;
  }
  std::memset(buffer_ + used, 0, 56 - used);
  for (int i = 0; i < 8; ++i) buffer_[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
  Transform(buffer_);

  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    // Digest bytes come from the state words low byte first: byte i is taken from word i / 4.
    uint8_t byte = static_cast<uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    out[2 * i] = kHex[byte >> 4];
    out[2 * i + 1] = kHex[byte & 15];
  }
  // ClientManifest::Load compares all 33 bytes, this terminator included.
  out[32] = '\0';
}

void Md5Hex(uint32_t length, const void* data, char* out) {
  // Fed in 1 KiB slices as the stored digests were made; the digest does not depend on it.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  Md5 md5;
  // Example: 2500 bytes go in as two 1024-byte slices, then 452.
  constexpr uint32_t kSlice = 1024;
  for (; length >= kSlice; length -= kSlice, p += kSlice) md5.Update(p, kSlice);
  if (length != 0) md5.Update(p, length);
  md5.FinishHex(out);
}
