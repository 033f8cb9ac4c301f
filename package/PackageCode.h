// The directory key of version 3.0 packages, derived from the patch's package code.
//
// The code ends at its first zero byte and is cut to 256 bytes. An empty code gives an empty
// key, which leaves the directory unenciphered.
#ifndef PACKAGE_PACKAGECODE_H_
#define PACKAGE_PACKAGECODE_H_

#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr size_t kMaxDirectoryKey = 256;

std::vector<uint8_t> ScramblePackageCode(std::string_view packageCode);

// XORs byte i of `data` with key byte (i mod key size); its own inverse. An empty key changes
// nothing.
void EncipherDirectory(const std::vector<uint8_t>& key, uint8_t* data, size_t length);

#endif  // PACKAGE_PACKAGECODE_H_
