/*
 * Derives a directory key from a package code and applies it as a repeating XOR, so one call both
 * enciphers and deciphers.
 */
#include "package/PackageCode.h"

#include <utility>

#include "Packs/FormatConstants.h"

std::vector<uint8_t> ScramblePackageCode(std::string_view packageCode) {
  size_t n = packageCode.find('\0');
  if (n == std::string_view::npos) n = packageCode.size();
  if (n > kMaxDirectoryKey) n = kMaxDirectoryKey;
  std::vector<uint8_t> key(n);
  if (n == 0) return key;
  // The masked middle byte scrambles every key byte; a three-byte code uses byte 1.
  const uint8_t m = static_cast<uint8_t>(packageCode[n / 2]) ^ format::kFormatMask;
  for (size_t i = 0; i < n; ++i) key[i] = static_cast<uint8_t>(packageCode[i]) ^ m;
  // A one-byte key swaps with itself and stays unchanged.
  std::swap(key[0], key[n - 1]);
  return key;
}

void EncipherDirectory(const std::vector<uint8_t>& key, uint8_t* data, size_t length) {
  if (key.empty()) return;
  const size_t k = key.size();
  for (size_t i = 0, j = 0; i < length; ++i) {
    data[i] ^= key[j];
    if (++j == k) j = 0;
  }
}
