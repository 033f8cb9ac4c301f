#include "payload/MemoryReader.h"

#include <cstring>

#include "payload/LittleEndian.h"

// Fits() compares against what is left rather than forming cursor + n, so a count near 2^32 can
// neither wrap the pointer nor pass the end.

void MemoryReader::ReadU32(uint32_t* value, ResultCode* code) {
  if (!Fits(4)) {
    *code = kResultOutOfRange;
    return;
  }
  *value = LoadU32(cursor_);
  cursor_ += 4;
  *code = kResultOk;
}

void MemoryReader::ReadU8(uint8_t* value, ResultCode* code) {
  if (!Fits(1)) {
    *code = kResultOutOfRange;
    return;
  }
  *value = *cursor_++;
  *code = kResultOk;
}

void MemoryReader::ReadBytes(uint32_t count, void* destination, ResultCode* code) {
  if (!Fits(count)) {
    *code = kResultOutOfRange;
    return;
  }
  if (count != 0) std::memcpy(destination, cursor_, count);
  cursor_ += count;
  *code = kResultOk;
}

bool MemoryReader::SeekTo(uint32_t offset) {
  if (offset > size_) return false;
  cursor_ = base_ + offset;
  return true;
}
