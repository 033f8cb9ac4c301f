// MD5 (RFC 1321) of a byte range as 32 lowercase hexadecimal characters and a zero byte: the
// text form of every stored digest of the system.
#ifndef PAYLOAD_MD5_H_
#define PAYLOAD_MD5_H_

#include <cstddef>
#include <cstdint>

inline constexpr size_t kMd5HexSize = 33;  // 32 digits and the terminator

// Writes exactly 33 bytes to `out`.
void Md5Hex(uint32_t length, const void* data, char* out);

// Incremental form, for data that does not sit in one block.
class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t length);
  void FinishHex(char* out);  // 33 bytes, as Md5Hex; the object is spent afterwards

 private:
  void Transform(const uint8_t* block);
  uint32_t state_[4];
  uint64_t length_ = 0;
  uint8_t buffer_[64];
};

#endif  // PAYLOAD_MD5_H_
