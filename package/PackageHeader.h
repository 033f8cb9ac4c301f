// The 24-byte header at the start of every package file, and its three format versions.
//
// The versions differ only in the directory block: 1.0 has no digest, 2.0 adds a masked digest,
// 3.0 also enciphers the compressed directory. Reserved bytes are kept as read.
#ifndef PACKAGE_PACKAGEHEADER_H_
#define PACKAGE_PACKAGEHEADER_H_

#include <cstdint>

struct PackageHeader {
  static constexpr uint32_t kSize = 24;
  static constexpr uint16_t kMagic = 0x4B50;  // "PK"
  static constexpr uint8_t kClean = 0xED;
  static constexpr uint8_t kModifying = 0xBE;

  uint16_t magic = kMagic;
  char versionText[8] = {'3', '.', '0', 0, 0, 0, 0, 0};
  uint8_t reservedA[2] = {0, 0};
  uint32_t storageMode = 0;
  uint32_t dataEnd = kSize;
  uint8_t state = kClean;
  uint8_t reservedB[3] = {0, 0, 0};

  static PackageHeader Decode(const uint8_t* bytes);  // kSize bytes
  void Encode(uint8_t* bytes) const;                  // kSize bytes

  // 3, 2 or 1 from the first four bytes of the version text; 0 when it is none of them.
  int Version() const;
  void SetVersion3();  // "3.0" padded with zero bytes
};

#endif  // PACKAGE_PACKAGEHEADER_H_
