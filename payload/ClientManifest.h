// The client manifest "res.pak": a "PA" file naming the client's resource packages and
// carrying the product's ProgramId. Its body is one packed block checked by a masked MD5 text.
//
// Versions 2 and 3 are accepted (3 masks the ProgramId); version 1 and anything damaged give
// false with the file closed and nothing allocated beyond what the file size justifies.
#ifndef PAYLOAD_CLIENTMANIFEST_H_
#define PAYLOAD_CLIENTMANIFEST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payload/ProgramId.h"

// One package of the client, 521 bytes in memory as in the file. Both texts are zero-ended
// inside their fields (Load refuses records that are not).
struct ManifestEntry {
  char fileName[260];
  char folder[260];     // empty or beginning with a backslash, relative to the game directory
  uint8_t packageFlag;  // non-zero: a package created for it stores entries compressed
};
static_assert(sizeof(ManifestEntry) == 521);

inline constexpr uint32_t kManifestHeaderSize = 40;  // "PA", version, digest, zero, ProgramId

class ClientManifest {
 public:
  bool Load(const std::string& path);
  // Position of the first entry whose folder stem ("folder\fileName" without its last four
  // characters) is followed in `path` by a backslash; -1 when none. Case-sensitive.
  int32_t FindPackage(std::string_view path) const;

  std::vector<ManifestEntry> entries;
  ProgramId programId{};
};

#endif  // PAYLOAD_CLIENTMANIFEST_H_
