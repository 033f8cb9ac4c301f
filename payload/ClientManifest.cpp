/*
 * Reads the client manifest. It is a 40-byte header ("PA", a version byte, a masked 32-character
 * digest, its terminator and a four-byte ProgramId), then a body made of a masked length word and
 * a zlib stream. Load checks the body's MD5 text against the stored one, inflates the body to the
 * stored length, and copies the counted ManifestEntry records. It sets programId once the header
 * is read, but replaces entries only after every check has passed. FindPackage matches a path
 * against each entry's folder and name.
 */
#include "payload/ClientManifest.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "Packs/FormatConstants.h"
#include "Packs/PackedBlock.h"
#include "payload/BinaryFile.h"
#include "payload/LittleEndian.h"
#include "payload/Md5.h"

namespace {

constexpr uint32_t kSignatureAndDigest = 36;  // "PA", version, digest text, its terminator
constexpr uint64_t kMaxInflateRatio = 1032;   // zlib never unpacks one byte to more

// 260 is the size of both the fileName and the folder fields.
bool Terminated(const char* field) { return std::memchr(field, 0, 260) != nullptr; }

}  // namespace

bool ClientManifest::Load(const std::string& path) {
  BinaryFile file;
  file.Open(path, platform::Access::kRead, platform::Share::kRead,
            platform::Disposition::kOpenExisting);
  if (!file.IsOpen()) return false;
  const uint64_t fileSize = file.Size();
  uint8_t header[kSignatureAndDigest];
  ResultCode code = kResultOk;
  file.Read(sizeof(header), header, &code);
  if (code != kResultOk || header[0] != 'P' || header[1] != 'A') return false;
  if (header[2] != 2 && header[2] != 3) {
    // Only version 1 clears programId before refusing; any other unknown version leaves it
    // unchanged.
    if (header[2] == 1) programId = {};
    return false;
  }
  ProgramId id;
  file.Read(4, id.data(), &code);
  if (code != kResultOk) return false;
  if (header[2] == 3) {
    // Version 3 stores each byte XORed with kFormatMask, and XOR again restores it.
    for (uint8_t& b : id) b ^= format::kFormatMask;
  }
  programId = id;

  // A body needs a length word and at least one byte of stream.
  if (fileSize <= kManifestHeaderSize + kLengthWordSize ||
      fileSize - kManifestHeaderSize > UINT32_MAX) {
    return false;
  }
  // Example: a 70-byte file gives a 30-byte body, that is a 4-byte length word and a 26-byte
  // stream.
  const uint32_t bodySize = static_cast<uint32_t>(fileSize - kManifestHeaderSize);
  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[bodySize]);
  if (!body) return false;
  file.Read(bodySize, body.get(), &code);
  if (code != kResultOk) return false;
  file.Close();

  // The stored terminator takes part in the comparison.
  char expected[kMd5HexSize];
  // Md5Hex writes lowercase text ending in a zero, so a stored digest in uppercase, or one whose
  // byte 35 is not zero, fails the comparison.
  for (int i = 0; i < 32; ++i) expected[i] = static_cast<char>(header[3 + i] ^ format::kFormatMask);
  expected[32] = static_cast<char>(header[35]);
  char actual[kMd5HexSize];
  Md5Hex(bodySize, body.get(), actual);
  if (std::memcmp(actual, expected, kMd5HexSize) != 0) return false;

  const uint32_t length = UnmaskLength(body.get(), bodySize);
  const uint32_t streamSize = bodySize - kLengthWordSize;
  // The bound keeps a damaged word from forcing a huge allocation. Example: a 26-byte stream
  // allows at most 26832 bytes, and 4 is the smallest length that holds the count.
  if (length < 4 || length > kMaxInflateRatio * streamSize) return false;
  std::unique_ptr<uint8_t[]> unpacked(new (std::nothrow) uint8_t[length]);
  if (!unpacked) return false;
  uLongf produced = length;
  // uncompress fails when the stream needs more room than length, and it may produce fewer bytes
  // than length.
  if (uncompress(unpacked.get(), &produced, body.get() + kLengthWordSize, streamSize) != Z_OK ||
      produced < 4) {
    return false;
  }
  body.reset();
  const uint32_t count = LoadU32(unpacked.get());
  // Dividing instead of multiplying avoids overflow in count * 521. Example: 525 produced bytes
  // allow a count of 1.
  if (count > (produced - 4) / sizeof(ManifestEntry)) return false;
  std::vector<ManifestEntry> read(count);
  if (count > 0) std::memcpy(read.data(), unpacked.get() + 4, count * sizeof(ManifestEntry));
  for (const ManifestEntry& entry : read) {
    // Each text must end inside its field, so that building strings from it in FindPackage stays
    // within the record.
    if (!Terminated(entry.fileName) || !Terminated(entry.folder)) return false;
  }
  entries = std::move(read);
  return true;
}

int32_t ClientManifest::FindPackage(std::string_view path) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    // With an empty folder, the stem still begins with the backslash added here.
    std::string stem = std::string(entries[i].folder) + "\\" + entries[i].fileName;
    // A package file name ends in a dot and a three-letter extension.
    if (stem.size() >= 4) stem.resize(stem.size() - 4);
    // Example: "\data" and "items.pak" give the stem "\data\items", which matches
    // "\data\items\sword.txt" because a backslash follows it.
    if (path.size() > stem.size() && path.compare(0, stem.size(), stem) == 0 &&
        path[stem.size()] == '\\') {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}
