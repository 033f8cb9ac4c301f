/*
 * Lays out a patch payload in memory and writes it after a copy of an executable. Build clears the
 * output and dispatches on the kind. Both kinds first append every stored file through
 * AppendContents, which records each file's absolute offset in the final file in a table. Kind 1
 * then appends that table and the version fields plain, while kind 2 puts them in a zlib-packed
 * header followed by its sizes and a masked MD5 text; both end with PutTrailer. AppendTo reads the
 * image size first so that the offsets match the copy it writes.
 */
#include "builder/PayloadWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Packs/FormatConstants.h"
#include "builder/FormatWriters.h"
#include "payload/LittleEndian.h"
#include "payload/Md5.h"
#include "payload/PatchPayload.h"
#include "platform/File.h"

namespace {

// A text in a zero-padded field; a text that fills the field has no terminator, as readers
// of version fields accept. `needsTerminator` demands room for one.
bool PutField(std::vector<uint8_t>* out, std::string_view text, size_t field,
              bool needsTerminator) {
  // With a terminator, a 260-byte field takes at most 259 bytes of text; without one, it takes the
  // full 260 and stores no zero.
  if (text.size() > field - (needsTerminator ? 1 : 0)) return false;
  out->insert(out->end(), text.begin(), text.end());
  out->insert(out->end(), field - text.size(), 0);
  return true;
}

void PutTrailer(std::vector<uint8_t>* out, uint8_t kind) {
  out->push_back(kind);
  // The kind byte sits just before the marker, which ends the payload.
  out->insert(out->end(), kPayloadMarker, kPayloadMarker + kPayloadMarkerSize);
}

}  // namespace

void PayloadWriter::AddFile(std::string name, std::vector<uint8_t> stored) {
  files_.push_back(Stored{std::move(name), std::move(stored)});
}

std::vector<uint8_t> PayloadWriter::ScrambleCode(std::string_view code) {
  std::vector<uint8_t> out(code.begin(), code.end());
  if (out.size() > 1) std::swap(out.front(), out.back());
  for (uint8_t& b : out) b ^= format::kPackageCodeMask;
  return out;
}

bool PayloadWriter::AppendContents(uint64_t imageSize, std::vector<uint8_t>* out,
                                   std::vector<uint8_t>* table) const {
  for (const Stored& file : files_) {
    // Offsets are absolute in the final file: with a 1000-byte image, a first file of 10 bytes
    // sits at 1000 and the next file at 1010.
    const uint64_t offset = imageSize + out->size();
    // Offsets and sizes are 32-bit in the file table.
    if (offset + file.bytes.size() > UINT32_MAX) return false;
    // Each table record is the name field, the 32-bit offset and the 32-bit size.
    if (!PutField(table, file.name, kNameFieldSize, true)) return false;
    AppendU32(table, static_cast<uint32_t>(offset));
    AppendU32(table, static_cast<uint32_t>(file.bytes.size()));
    out->insert(out->end(), file.bytes.begin(), file.bytes.end());
  }
  return true;
}

bool PayloadWriter::BuildKind1(uint64_t imageSize, std::vector<uint8_t>* out) const {
  std::vector<uint8_t> table;
  if (!AppendContents(imageSize, out, &table)) return false;
  out->insert(out->end(), table.begin(), table.end());
  // The first version lies nearest the trailer, so the records go in reverse.
  for (auto it = versions_.rbegin(); it != versions_.rend(); ++it) {
    if (!PutField(out, *it, kVersionFieldSize, false)) return false;
  }
  AppendU32(out, static_cast<uint32_t>(versions_.size()));
  if (!PutField(out, needVersion_, kVersionFieldSize, false)) return false;
  // The table size comes after everything else, so the table can be found by stepping back from
  // the trailer.
  AppendU32(out, static_cast<uint32_t>(table.size()));
  PutTrailer(out, 1);
  return true;
}

bool PayloadWriter::BuildKind2(uint64_t imageSize, std::vector<uint8_t>* out) const {
  if (packageCode_.size() > kMaxPackageCode) return false;
  std::vector<uint8_t> header;
  AppendU32(&header, static_cast<uint32_t>(packageCode_.size()));
  const std::vector<uint8_t> code = ScrambleCode(packageCode_);
  header.insert(header.end(), code.begin(), code.end());
  header.insert(header.end(), kStrCodeSize - code.size(), 0);
  if (!PutField(&header, needVersion_, kVersionFieldSize, false)) return false;
  AppendU32(&header, static_cast<uint32_t>(versions_.size()));
  for (const std::string& version : versions_) {
    if (!PutField(&header, version, kVersionFieldSize, false)) return false;
  }
  AppendU32(&header, static_cast<uint32_t>(files_.size()));
  // File contents go straight into `out`, while their table records join the header that is packed
  // below.
  if (!AppendContents(imageSize, out, &header)) return false;

  // compressBound gives the largest size compress may need, and compress then lowers packedSize to
  // the bytes it actually wrote.
  uLongf packedSize = compressBound(header.size());
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, header.data(), header.size()) != Z_OK) return false;
  packed.resize(packedSize);
  out->insert(out->end(), packed.begin(), packed.end());
  // After the packed header come its packed and unpacked sizes, then the masked MD5 text of the
  // packed bytes.
  AppendU32(out, static_cast<uint32_t>(packed.size()));
  AppendU32(out, static_cast<uint32_t>(header.size()));
  char digest[kMd5HexSize];
  Md5Hex(static_cast<uint32_t>(packed.size()), packed.data(), digest);
  for (int i = 0; i < 32; ++i)
    out->push_back(static_cast<uint8_t>(digest[i] ^ format::kFormatMask));
  PutTrailer(out, 2);
  return true;
}

bool PayloadWriter::Build(uint64_t imageSize, std::vector<uint8_t>* out) const {
  // Clearing matters because AppendContents measures offsets from imageSize plus whatever is
  // already in `out`.
  out->clear();
  if (kind_ == 1) return BuildKind1(imageSize, out);
  if (kind_ == 2) return BuildKind2(imageSize, out);
  return false;
}

bool PayloadWriter::AppendTo(const std::string& executablePath,
                             const std::string& outputPath) const {
  platform::File image =
      platform::File::Open(executablePath, platform::Access::kRead, platform::Share::kRead,
                           platform::Disposition::kOpenExisting);
  uint64_t imageSize = 0;
  if (!image.IsOpen() || !image.Size(&imageSize)) return false;
  std::vector<uint8_t> payload;
  if (!Build(imageSize, &payload)) return false;
  platform::File output =
      platform::File::Open(outputPath, platform::Access::kWrite, platform::Share::kNone,
                           platform::Disposition::kCreateAlways);
  if (!output.IsOpen()) return false;
  // The image is copied in 1 MiB reads. A read that returns nothing before imageSize bytes have
  // been copied ends the copy with false rather than looping.
  std::vector<uint8_t> chunk(1 << 20);
  for (uint64_t copied = 0; copied < imageSize;) {
    const uint32_t want =
        static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), imageSize - copied));
    uint32_t done = 0;
    if (!image.Read(chunk.data(), want, &done) || done == 0) return false;
    uint32_t written = 0;
    if (!output.Write(chunk.data(), done, &written) || written != done) return false;
    copied += done;
  }
  for (size_t at = 0; at < payload.size();) {
    // The payload goes out in pieces of at most 2^30 bytes because Write takes a 32-bit count.
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(payload.size() - at, 1u << 30));
    uint32_t written = 0;
    if (!output.Write(payload.data() + at, want, &written) || written != want) return false;
    at += want;
  }
  return output.Flush();
}
