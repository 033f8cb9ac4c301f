// Both sides of the packed-block layout shared by lists, manifests and stored file contents:
// [length word, masked][zlib stream]. An EnzBlob also masks the stream's first byte. The key
// byte comes from the block's trailing (last) byte; see FormatConstants.h.
#ifndef PACKS_PACKEDBLOCK_H_
#define PACKS_PACKEDBLOCK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kLengthWordSize = 4;

// Key byte of a block whose last byte is `trailing`.
uint8_t BlockKey(uint8_t trailing);
// Unmasked length word of a block of `size` bytes (size >= 1; the first 4 bytes are read only
// when present, missing ones count as zero). Callers check size >= 4 first.
uint32_t UnmaskLength(const uint8_t* block, size_t size);
// Writes the masked form of `length` for a block whose stream ends in `trailing`.
void MaskLength(uint32_t length, uint8_t trailing, uint8_t out[4]);

// Compresses `content` at zlib's default level and frames it. Empty on allocation failure.
std::vector<uint8_t> MakePackedBlock(const void* content, size_t size);
std::vector<uint8_t> MakeEnzBlob(const void* content, size_t size);
// Frames an existing zlib stream as an EnzBlob (first stream byte masked).
std::vector<uint8_t> EnzBlobFromStream(const std::vector<uint8_t>& stream, uint32_t length);

// Unmasks an EnzBlob in place: returns its length word and unmasks the stream's first byte.
// Requires size >= 5.
uint32_t UnmaskEnzBlob(uint8_t* blob, size_t size);

// Inflates a whole packed block (or EnzBlob when `enz`) into `out`; true only when the stream
// ends properly, consumes the whole block and yields exactly the length word's bytes. Never
// allocates more than the stream can yield (at most 1032 bytes per stored byte).
bool UnpackBlock(const uint8_t* block, size_t size, bool enz, std::vector<uint8_t>* out);

#endif  // PACKS_PACKEDBLOCK_H_
