// A growable byte vector with a cursor: ZLibReaderWriter writes through it, and afterwards the
// same pair reads the produced bytes back with the MemoryReader rule (code 2 past the end).
#ifndef PACKS_OUTPUTBUFFER_H_
#define PACKS_OUTPUTBUFFER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/ResultCode.h"

class OutputBuffer {
 public:
  std::vector<uint8_t>& bytes() { return bytes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t cursor() const { return cursor_; }
  void set_cursor(size_t cursor) { cursor_ = cursor; }
  void Reset() { cursor_ = 0; }

  void ReadU32(uint32_t* value, ResultCode* code);
  void ReadU64(uint64_t* value, ResultCode* code);
  void ReadU8(uint8_t* value, ResultCode* code);
  void ReadBytes(size_t count, void* destination, ResultCode* code);

 private:
  std::vector<uint8_t> bytes_;
  size_t cursor_ = 0;
};

#endif  // PACKS_OUTPUTBUFFER_H_
