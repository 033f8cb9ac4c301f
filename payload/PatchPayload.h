// The patch appended to the installer's own executable, closed by a 13-byte trailer (a kind
// byte and the marker "#PATCHFILE$@"). Kind 1 keeps its tables plain at the end of the file;
// kind 2 keeps them in one zlib block checked by a masked MD5 text and adds the scrambled
// package code. Only the tables are loaded: stored file bytes stay on disk until Extract.
//
// Load shows the English messages of the header reader ("read versions error 2", ...) through
// platform::ShowMessageBox with an empty caption; every other failure is silent. Sizes in the
// trailer are checked against the file before anything is allocated or sought, so a damaged
// file yields false, never a huge allocation.
#ifndef PAYLOAD_PATCHPAYLOAD_H_
#define PAYLOAD_PATCHPAYLOAD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/NameIndex.h"

class BinaryFile;

struct PayloadFile {
  std::string name;  // at most 259 bytes
  uint32_t offset;   // absolute position of the first stored byte in the installer file
  uint32_t size;     // stored bytes
};

inline constexpr char kPayloadMarker[] = "#PATCHFILE$@";  // 12 bytes, stored without terminator
inline constexpr uint32_t kPayloadMarkerSize = 12;
inline constexpr uint32_t kPayloadTrailerSize = 13;    // kind byte and marker
inline constexpr uint32_t kPayloadKind1TailSize = 45;  // N, need version, S, trailer
inline constexpr uint32_t kPayloadKind2TailSize = 53;  // C, U, digest, trailer
inline constexpr uint32_t kVersionFieldSize = 24;
inline constexpr uint32_t kNameFieldSize = 260;
inline constexpr uint32_t kPayloadRecordSize = 268;  // name, offset, size
inline constexpr uint32_t kStrCodeSize = 256;
inline constexpr uint32_t kMaxPackageCode = 255;  // room for the terminator
inline constexpr uint32_t kHeaderFixedSize = 4 + kStrCodeSize + kVersionFieldSize + 4;

class PatchPayload {
 public:
  PatchPayload();
  PatchPayload(const PatchPayload&) = delete;
  PatchPayload& operator=(const PatchPayload&) = delete;

  // True when the payload at the end of the file at `path` was found, verified and read. On
  // false the fields are undefined and must not be used.
  bool Load(const std::string& path);

  // Access (case-insensitive for ASCII letters; a name listed twice finds the later record).
  const PayloadFile* Find(std::string_view name) const;
  int32_t SizeOf(std::string_view name) const;  // -1 when absent
  // Copies the named file's stored bytes into `buffer` (at least SizeOf bytes). Opens the
  // installer file anew on every call.
  bool Extract(const std::string& modulePath, std::string_view name, void* buffer) const;
  // Writes the package code and a zero byte: lencode + 1 bytes (at most 256). Null: nothing.
  void DecodePackageCode(char* out) const;

  std::vector<PayloadFile> files;
  std::string needVersion;
  std::vector<std::string> versions;
  std::unique_ptr<NameIndex> nameIndex;
  uint8_t strCode[kStrCodeSize] = {};
  uint32_t lencode = 0;  // at most kMaxPackageCode after a successful Load

 private:
  bool LoadKind1(BinaryFile* file, uint64_t end);
  bool LoadKind2(BinaryFile* file, uint64_t end);
  bool ParseHeader(const uint8_t* header, uint32_t size);
  bool AddFile(std::string name, uint32_t offset, uint32_t size);
};

#endif  // PAYLOAD_PATCHPAYLOAD_H_
