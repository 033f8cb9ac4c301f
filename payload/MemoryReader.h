// A bounds-checked cursor over a block already in memory; owns nothing.
//
// A read of n bytes succeeds when the cursor advanced by n neither wraps nor passes the block's
// end; it then copies the bytes and advances. Otherwise it gives code 2 and changes neither the
// cursor nor the destination.
#ifndef PAYLOAD_MEMORYREADER_H_
#define PAYLOAD_MEMORYREADER_H_

#include <cstdint>

#include "payload/ResultCode.h"

class MemoryReader {
 public:
  MemoryReader(const void* base, uint32_t size)
      : base_(static_cast<const uint8_t*>(base)), size_(size), cursor_(base_) {}

  void ReadU32(uint32_t* value, ResultCode* code);  // little-endian
  void ReadU8(uint8_t* value, ResultCode* code);
  void ReadBytes(uint32_t count, void* destination, ResultCode* code);
  // Moves the cursor to `offset` from the base; false (cursor unchanged) past the end.
  bool SeekTo(uint32_t offset);

  const uint8_t* base() const { return base_; }
  uint32_t size() const { return size_; }
  const uint8_t* cursor() const { return cursor_; }
  uint32_t position() const { return static_cast<uint32_t>(cursor_ - base_); }
  uint32_t remaining() const { return size_ - position(); }

 private:
  bool Fits(uint32_t count) const { return count <= remaining(); }

  const uint8_t* base_;
  uint32_t size_;
  const uint8_t* cursor_;
};

#endif  // PAYLOAD_MEMORYREADER_H_
