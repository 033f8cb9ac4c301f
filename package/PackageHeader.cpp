/*
 * Converts the 24-byte package header between its stored little-endian layout and the
 * PackageHeader fields, and turns the version text into a number. Decode and Encode use the same
 * offsets: magic at 0, version text at 2 to 9, reserved bytes at 10 and 11, storage mode at 12,
 * data end at 16, state at 20, reserved bytes at 21 to 23. A decoded header therefore encodes back
 * to the same bytes.
 */
#include "package/PackageHeader.h"

#include <cstring>

#include "payload/LittleEndian.h"

PackageHeader PackageHeader::Decode(const uint8_t* bytes) {
  PackageHeader h;
  h.magic = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  std::memcpy(h.versionText, bytes + 2, 8);
  std::memcpy(h.reservedA, bytes + 10, 2);
  h.storageMode = LoadU32(bytes + 12);
  h.dataEnd = LoadU32(bytes + 16);
  h.state = bytes[20];
  std::memcpy(h.reservedB, bytes + 21, 3);
  return h;
}

void PackageHeader::Encode(uint8_t* bytes) const {
  bytes[0] = static_cast<uint8_t>(magic);
  bytes[1] = static_cast<uint8_t>(magic >> 8);
  std::memcpy(bytes + 2, versionText, 8);
  std::memcpy(bytes + 10, reservedA, 2);
  StoreU32(bytes + 12, storageMode);
  StoreU32(bytes + 16, dataEnd);
  bytes[20] = state;
  std::memcpy(bytes + 21, reservedB, 3);
}

int PackageHeader::Version() const {
  // Three characters and the zero byte; what follows the zero is not looked at.
  if (std::memcmp(versionText, "3.0", 4) == 0) return 3;
  if (std::memcmp(versionText, "2.0", 4) == 0) return 2;
  if (std::memcmp(versionText, "1.0", 4) == 0) return 1;
  return 0;
}

void PackageHeader::SetVersion3() {
  // Clearing all eight bytes first matters because Encode writes the whole field, so stale bytes
  // after the zero would otherwise stay in the file.
  std::memset(versionText, 0, sizeof versionText);
  std::memcpy(versionText, "3.0", 3);
}
