#include "Packs/PackedBlock.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "Packs/FormatConstants.h"

namespace {

// Deflate cannot expand data by more than this factor (a 258-byte match costs one bit, plus
// block overhead), so a length word beyond it is a lie and is refused before allocating.
constexpr uint64_t kMaxRatio = 1032;

std::vector<uint8_t> Frame(const void* content, size_t size, bool enz) {
  std::vector<uint8_t> block;
  if (size > UINT32_MAX) return block;
  try {
    block.resize(kLengthWordSize + compressBound(size));
  } catch (const std::bad_alloc&) {
    return {};
  }
  uLongf streamSize = block.size() - kLengthWordSize;
  if (compress(block.data() + kLengthWordSize, &streamSize, static_cast<const Bytef*>(content),
               size) != Z_OK)
    return {};
  block.resize(kLengthWordSize + streamSize);
  const uint8_t trailing = block.back();
  MaskLength(static_cast<uint32_t>(size), trailing, block.data());
  if (enz) block[kLengthWordSize] ^= BlockKey(trailing);
  return block;
}

}  // namespace

uint8_t BlockKey(uint8_t trailing) { return format::KeyFromTrailingByte(trailing); }

uint32_t UnmaskLength(const uint8_t* block, size_t size) {
  if (size == 0) return 0;
  const uint8_t key = BlockKey(block[size - 1]);
  uint32_t length = 0;
  for (int i = 3; i >= 0; --i) {
    uint8_t plain = static_cast<size_t>(i) < size ? block[i] ^ format::LengthWordMask(key, i) : 0;
    length = length << 8 | plain;
  }
  return length;
}

void MaskLength(uint32_t length, uint8_t trailing, uint8_t out[4]) {
  const uint8_t key = BlockKey(trailing);
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<uint8_t>(length >> (8 * i)) ^ format::LengthWordMask(key, i);
}

std::vector<uint8_t> MakePackedBlock(const void* content, size_t size) {
  return Frame(content, size, false);
}

std::vector<uint8_t> MakeEnzBlob(const void* content, size_t size) {
  return Frame(content, size, true);
}

std::vector<uint8_t> EnzBlobFromStream(const std::vector<uint8_t>& stream, uint32_t length) {
  std::vector<uint8_t> blob;
  if (stream.empty()) return blob;  // no trailing byte to key on
  try {
    blob.resize(kLengthWordSize + stream.size());
  } catch (const std::bad_alloc&) {
    return {};
  }
  const uint8_t trailing = stream.back();
  MaskLength(length, trailing, blob.data());
  std::copy(stream.begin(), stream.end(), blob.begin() + kLengthWordSize);
  blob[kLengthWordSize] ^= BlockKey(trailing);
  return blob;
}

uint32_t UnmaskEnzBlob(uint8_t* blob, size_t size) {
  if (size <= kLengthWordSize) return 0;
  // Keyed on the trailing byte as stored; for a 5-byte blob that is the byte being unmasked.
  const uint8_t key = BlockKey(blob[size - 1]);
  const uint32_t length = UnmaskLength(blob, size);
  blob[kLengthWordSize] ^= key;
  return length;
}

bool UnpackBlock(const uint8_t* block, size_t size, bool enz, std::vector<uint8_t>* out) {
  out->clear();
  if (size <= kLengthWordSize || size - kLengthWordSize > UINT32_MAX) return false;
  const size_t streamSize = size - kLengthWordSize;
  const uint32_t length = UnmaskLength(block, size);
  if (length > streamSize * kMaxRatio) return false;
  try {
    out->resize(length);
  } catch (const std::bad_alloc&) {
    return false;
  }

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // The input is not ours to change: an EnzBlob's first stream byte is unmasked in a copy and
  // fed on its own before the rest.
  uint8_t first = block[kLengthWordSize];
  if (enz) first ^= BlockKey(block[size - 1]);
  uint8_t spare;  // zlib refuses a null output pointer even with no room
  z.next_out = length != 0 ? out->data() : &spare;
  z.avail_out = length;
  z.next_in = &first;
  z.avail_in = 1;
  int r = inflate(&z, Z_NO_FLUSH);
  if (r == Z_OK && z.avail_in == 0) {
    z.next_in = const_cast<Bytef*>(block + kLengthWordSize + 1);
    z.avail_in = static_cast<uInt>(streamSize - 1);
    r = inflate(&z, Z_FINISH);
  }
  const bool whole = r == Z_STREAM_END && z.avail_in == 0 && z.total_out == length;
  inflateEnd(&z);
  if (!whole) out->clear();
  return whole;
}
