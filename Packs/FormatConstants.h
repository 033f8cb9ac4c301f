// The one-byte constants that the installer shares with the tool that builds patches. Every
// stored format of the system uses exactly these values; they live here and nowhere else.
#ifndef PACKS_FORMATCONSTANTS_H_
#define PACKS_FORMATCONSTANTS_H_

#include <cstdint>

namespace format {

// XOR on every stored digest character, on the ProgramId of version-3 manifests and type-3
// lists, and in the package directory key.
inline constexpr uint8_t kFormatMask = 0x6B;
// XOR on the bytes of the payload's scrambled package code.
inline constexpr uint8_t kPackageCodeMask = 0x9D;
// Key byte of a packed block: (trailing byte - kLengthKey) mod 256.
inline constexpr uint8_t kLengthKey = 0x5F;

inline constexpr uint8_t KeyFromTrailingByte(uint8_t trailing) {
  return static_cast<uint8_t>(trailing - kLengthKey);
}

// What byte i of a packed block's length word (least significant first) is XORed with.
inline constexpr uint8_t LengthWordMask(uint8_t key, int i) {
  switch (i) {
    case 0:
      return key;
    case 1:
      return static_cast<uint8_t>(key ^ 0xA5);
    case 2:
      return static_cast<uint8_t>((key << 3) | (key >> 5));
    default:
      return static_cast<uint8_t>(key + 0x3C);
  }
}

}  // namespace format

#endif  // PACKS_FORMATCONSTANTS_H_
