/*
 * Reads the tables of a patch appended to an installer file and answers lookups and extractions
 * from them. Load resets every field, checks the 13-byte trailer at the file's end and passes the
 * open file to the loader for the kind byte. Kind 1 reads counts, versions and records straight
 * from the file tail. Kind 2 reads a packed block, checks its MD5 text, unpacks it with zlib and
 * parses it through a MemoryReader. Both loaders add records through AddFile, so nameIndex values
 * are positions in files; Extract rereads stored bytes from disk on every call.
 */
#include "payload/PatchPayload.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Packs/FormatConstants.h"
#include "payload/BinaryFile.h"
#include "payload/LittleEndian.h"
#include "payload/Md5.h"
#include "payload/MemoryReader.h"
#include "platform/MessageBox.h"

namespace {

// zlib's best case: one stored byte never unpacks to more than this many.
constexpr uint64_t kMaxInflateRatio = 1032;

// Stops at the first zero byte, or keeps all size bytes when there is none, so a full 24-character
// version is read whole.
std::string FieldText(const uint8_t* field, size_t size) {
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, size));
}

// A name field must hold its terminator; a name without one has no defined end.
bool NameText(const uint8_t* field, std::string* name) {
  // With no zero in the 260 bytes, the record is refused and the whole load fails.
  const void* end = std::memchr(field, 0, kNameFieldSize);
  if (end == nullptr) return false;
  name->assign(reinterpret_cast<const char*>(field), static_cast<const uint8_t*>(end) - field);
  return true;
}

void Show(const std::string& text) { platform::ShowMessageBox(text, ""); }

// Reads `count` bytes at `position`; false on any code.
bool ReadAt(BinaryFile* file, uint64_t position, uint32_t count, void* buffer, ResultCode* code) {
  file->Seek(position, code);
  if (*code == kResultOk) file->Read(count, buffer, code);
  return *code == kResultOk;
}

}  // namespace

PatchPayload::PatchPayload() : nameIndex(std::make_unique<NameIndex>()) {
  nameIndex->Init(NameIndex::kSmallBuckets);
}

bool PatchPayload::Load(const std::string& path) {
  // Every field is reset before the file is opened, so a repeated load keeps nothing from an
  // earlier one, including index entries.
  files.clear();
  versions.clear();
  needVersion.clear();
  lencode = 0;
  std::memset(strCode, 0, sizeof(strCode));
  nameIndex->Clear();
  nameIndex->Init(NameIndex::kSmallBuckets);

  BinaryFile file;
  file.Open(path, platform::Access::kRead, platform::Share::kRead,
            platform::Disposition::kOpenExisting);
  if (!file.IsOpen()) return false;
  const uint64_t end = file.Size();
  if (end < kPayloadTrailerSize) return false;
  uint8_t trailer[kPayloadTrailerSize];
  ResultCode code = kResultOk;
  if (!ReadAt(&file, end - kPayloadTrailerSize, kPayloadTrailerSize, trailer, &code)) {
    return false;
  }
  // Trailer byte 0 is the kind and bytes 1 to 12 the marker; any kind other than 1 or 2 fails.
  if (std::memcmp(trailer + 1, kPayloadMarker, kPayloadMarkerSize) != 0) return false;
  if (trailer[0] == 1) return LoadKind1(&file, end);
  if (trailer[0] == 2) return LoadKind2(&file, end);
  return false;
}

bool PatchPayload::AddFile(std::string name, uint32_t offset, uint32_t size) {
  // The position is taken before the push, so each index value equals the record's place in files;
  // a failed insert leaves files unchanged.
  const uint32_t position = static_cast<uint32_t>(files.size());
  if (nameIndex->Insert(name, position) == nullptr) return false;
  files.push_back(PayloadFile{std::move(name), offset, size});
  return true;
}

bool PatchPayload::LoadKind1(BinaryFile* file, uint64_t end) {
  // The tail is N (4 bytes), need version (24), S (4) and the 13-byte trailer, 45 in all; the 32
  // bytes read stop before the trailer.
  if (end < kPayloadKind1TailSize) return false;
  uint8_t tail[32];
  ResultCode code = kResultOk;
  if (!ReadAt(file, end - kPayloadKind1TailSize, sizeof(tail), tail, &code)) return false;
  const int32_t signedCount = static_cast<int32_t>(LoadU32(tail));
  // A stored 0xFFFFFFFF reads as -1 and gives zero versions.
  const uint64_t count = signedCount > 0 ? static_cast<uint64_t>(signedCount) : 0;
  const uint64_t tableSize = LoadU32(tail + 28);
  needVersion = FieldText(tail + 4, kVersionFieldSize);

  // Everything the counts describe must lie inside the file, before anything is allocated.
  const uint64_t versionBytes = count * kVersionFieldSize;
  // The sum is formed in 64 bits, so no count wraps it: with an 8-byte image and N = 1, 45 + 24 +
  // 0 = 69 exceeds the 53-byte file and nothing is allocated.
  if (kPayloadKind1TailSize + versionBytes + tableSize > end) return false;
  if (versionBytes > UINT32_MAX) return false;

  std::vector<uint8_t> records(versionBytes);
  const uint64_t versionsStart = end - kPayloadKind1TailSize - versionBytes;
  if (!ReadAt(file, versionsStart, static_cast<uint32_t>(versionBytes), records.data(), &code)) {
    return false;
  }
  versions.reserve(count);
  // The first version lies just before the trailer fields, each later one further back.
  for (uint64_t i = 0; i < count; ++i) {
    // Records are taken from the back: with N = 2, versions[0] is the record at versionsStart +
    // 24, the one nearest the tail.
    versions.push_back(
        FieldText(records.data() + (count - 1 - i) * kVersionFieldSize, kVersionFieldSize));
  }

  std::vector<uint8_t> table(tableSize);
  if (!ReadAt(file, versionsStart - tableSize, static_cast<uint32_t>(tableSize), table.data(),
              &code)) {
    return false;
  }
  // Bytes past whole 268-byte records are ignored: S = 268 * 3 + 100 gives three records.
  const uint64_t fileCount = tableSize / kPayloadRecordSize;
  nameIndex->Clear();
  if (!nameIndex->Init(NameIndex::BucketsFor(fileCount))) return false;
  files.reserve(fileCount);
  std::string name;
  for (uint64_t i = 0; i < fileCount; ++i) {
    const uint8_t* record = table.data() + i * kPayloadRecordSize;
    if (!NameText(record, &name)) return false;
    if (!AddFile(name, LoadU32(record + kNameFieldSize), LoadU32(record + kNameFieldSize + 4))) {
      return false;
    }
  }
  return true;
}

bool PatchPayload::LoadKind2(BinaryFile* file, uint64_t end) {
  if (end < kPayloadKind2TailSize) return false;
  uint8_t tail[40];
  ResultCode code = kResultOk;
  if (!ReadAt(file, end - kPayloadKind2TailSize, sizeof(tail), tail, &code)) return false;
  // The tail is C, U, 32 masked digest characters and the trailer: 4 + 4 + 32 + 13 = 53 bytes.
  const uint32_t packedSize = LoadU32(tail);
  const uint32_t unpackedSize = LoadU32(tail + 4);
  char digest[kMd5HexSize];
  // Unmasked and terminated, the text is compared below with Md5Hex's lowercase output, so an
  // uppercase stored digest fails.
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<char>(tail[8 + i] ^ format::kFormatMask);
  digest[32] = 0;
  // Subtracting on the right cannot wrap, since end is at least 53 here.
  if (packedSize > end - kPayloadKind2TailSize) return false;
  // Formed in 64 bits: with C = 20, any U above 20640 is refused before allocation, and with C = 0
  // only U = 0 passes.
  if (unpackedSize > kMaxInflateRatio * packedSize) return false;

  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[packedSize ? packedSize : 1]);
  if (!packed) return false;
  file->Seek(end - kPayloadKind2TailSize - packedSize, &code);
  if (code == kResultOk) file->Read(packedSize, packed.get(), &code);
  if (code != kResultOk) {
    Show("read compress data error " + std::to_string(code));
    return false;
  }
  file->Close();
  char actual[kMd5HexSize];
  Md5Hex(packedSize, packed.get(), actual);
  if (std::memcmp(actual, digest, kMd5HexSize) != 0) return false;

  std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[unpackedSize ? unpackedSize : 1]);
  if (!header) return false;
  // produced enters as the capacity U and leaves as the count zlib wrote; more output than U gives
  // Z_BUF_ERROR (-5), damaged data Z_DATA_ERROR (-3).
  uLongf produced = unpackedSize;
  const int result = uncompress(header.get(), &produced, packed.get(), packedSize);
  if (result != Z_OK) {
    Show("uncompress error " + std::to_string(result));
    return false;
  }
  packed.reset();
  // Only the bytes zlib produced have defined values.
  return ParseHeader(header.get(), static_cast<uint32_t>(produced));
}

bool PatchPayload::ParseHeader(const uint8_t* header, uint32_t size) {
  MemoryReader reader(header, size);
  ResultCode code = kResultOk;
  // The message takes the current code as its suffix, so a short header gives, for example, read
  // lencode error 2.
  auto fail = [&](const char* message) {
    Show(message + std::to_string(code));
    return false;
  };
  reader.ReadU32(&lencode, &code);
  if (code != kResultOk) return fail("read lencode error ");
  // The decoded code needs room for its terminator in a 256-byte buffer.
  if (lencode > kMaxPackageCode) return false;
  reader.ReadBytes(kStrCodeSize, strCode, &code);
  if (code != kResultOk) return fail("read strCode error ");
  uint8_t field[kVersionFieldSize];
  reader.ReadBytes(kVersionFieldSize, field, &code);
  if (code != kResultOk) return fail("read need version error ");
  needVersion = FieldText(field, kVersionFieldSize);

  uint32_t count = 0;
  reader.ReadU32(&count, &code);
  if (code != kResultOk) return fail("read versions count error ");
  // Dividing the remaining bytes avoids multiplying a count near 2^32; after this bound every read
  // in the loop has room.
  if (count > reader.remaining() / kVersionFieldSize) {
    code = kResultOutOfRange;
    return fail("read versions error ");
  }
  versions.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    reader.ReadBytes(kVersionFieldSize, field, &code);
    versions.push_back(FieldText(field, kVersionFieldSize));
  }

  uint32_t fileCount = 0;
  reader.ReadU32(&fileCount, &code);
  if (code != kResultOk) return fail("read files count error ");
  if (fileCount > reader.remaining() / kPayloadRecordSize) {
    code = kResultOutOfRange;
    return fail("read files error ");
  }
  nameIndex->Clear();
  if (!nameIndex->Init(NameIndex::BucketsFor(fileCount))) return false;
  files.reserve(fileCount);
  std::string name;
  for (uint32_t i = 0; i < fileCount; ++i) {
    // The pointer is taken before the cursor moves; the bound above keeps all 268 bytes inside the
    // header, so SeekTo succeeds.
    const uint8_t* record = reader.cursor();
    reader.SeekTo(reader.position() + kPayloadRecordSize);
    if (!NameText(record, &name)) return false;
    if (!AddFile(name, LoadU32(record + kNameFieldSize), LoadU32(record + kNameFieldSize + 4))) {
      return false;
    }
  }
  return true;
}

const PayloadFile* PatchPayload::Find(std::string_view name) const {
  const NameIndexNode* node = nameIndex->Find(name);
  if (node == nullptr || node->value >= files.size()) return nullptr;
  return &files[node->value];
}

int32_t PatchPayload::SizeOf(std::string_view name) const {
  const PayloadFile* file = Find(name);
  return file ? static_cast<int32_t>(file->size) : -1;
}

bool PatchPayload::Extract(const std::string& modulePath, std::string_view name,
                           void* buffer) const {
  if (buffer == nullptr) return false;
  const PayloadFile* stored = Find(name);
  if (stored == nullptr) return false;
  BinaryFile file;
  file.Open(modulePath, platform::Access::kRead, platform::Share::kRead,
            platform::Disposition::kOpenExisting);
  if (!file.IsOpen()) return false;
  ResultCode code = kResultOk;
  return ReadAt(&file, stored->offset, stored->size, buffer, &code);
}

void PatchPayload::DecodePackageCode(char* out) const {
  if (out == nullptr) return;
  // Capped at 255 even if lencode was set directly, so at most 256 bytes are written to out.
  const uint32_t length = std::min(lencode, kMaxPackageCode);
  for (uint32_t i = 0; i < length; ++i)
    out[i] = static_cast<char>(strCode[i] ^ format::kPackageCodeMask);
  // Only the two ends swap: stored p, q, r with mask m give r^m, q^m, p^m; a one-byte code is only
  // unmasked.
  if (length > 1) std::swap(out[0], out[length - 1]);
  out[length] = 0;
}
