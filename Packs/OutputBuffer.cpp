#include "Packs/OutputBuffer.h"

#include <cstring>

#include "payload/LittleEndian.h"

// Every read checks against what is left after the cursor, so a cursor beyond the vector (a
// caller may set one) or a huge count fails with code 2 instead of reading out of bounds.

void OutputBuffer::ReadBytes(size_t count, void* destination, ResultCode* code) {
  if (cursor_ > bytes_.size() || count > bytes_.size() - cursor_) {
    *code = kResultOutOfRange;
    return;
  }
  if (count != 0) std::memcpy(destination, bytes_.data() + cursor_, count);
  cursor_ += count;
  *code = kResultOk;
}

void OutputBuffer::ReadU8(uint8_t* value, ResultCode* code) { ReadBytes(1, value, code); }

void OutputBuffer::ReadU32(uint32_t* value, ResultCode* code) {
  uint8_t b[4];
  ReadBytes(4, b, code);
  if (*code == kResultOk) *value = LoadU32(b);
}

void OutputBuffer::ReadU64(uint64_t* value, ResultCode* code) {
  uint8_t b[8];
  ReadBytes(8, b, code);
  if (*code != kResultOk) return;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
  *value = v;
}
