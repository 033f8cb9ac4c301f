/*
 * Reads the block's 4-byte length word, then jumps to the block's last byte to derive the key. It
 * unmasks the word least significant byte first and returns the cursor to the stream start; a
 * block under 4 bytes fails with kPackOutOfRange.
 */
#include "Packs/FormatZLibStream.h"

#include "Packs/FormatConstants.h"

uint32_t FormatZLibStreamReadHeader(MemoryReader* reader, PackStatus* status) {
  ResultCode code;
  uint8_t word[4];
  reader->ReadBytes(4, word, &code);
  if (code != kResultOk) {
    PACK_FAIL(*status, kPackOutOfRange);
    return 0;
  }
  const uint32_t streamStart = reader->position();
  uint8_t trailing = 0;
  // The block holds at least the 4 bytes just read, so its last byte exists.
  reader->SeekTo(reader->size() - 1);
  reader->ReadU8(&trailing, &code);
  if (code != kResultOk) {
    reader->SeekTo(streamStart);
    PACK_FAIL(*status, kPackOutOfRange);
    return 0;
  }
  const uint8_t key = format::KeyFromTrailingByte(trailing);
  uint32_t length = 0;
  // With trailing byte 0x15 the key is 0xB6, so a stored word B3 13 B5 F2 unmasks to 5.
  for (int i = 3; i >= 0; --i) length = length << 8 | (word[i] ^ format::LengthWordMask(key, i));
  reader->SeekTo(streamStart);
  return length;
}
