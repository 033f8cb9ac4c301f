// Inflates a zlib stream held in memory into a growable buffer, feeding the input in 1 MiB
// slices and growing the output in 1 MiB windows. Never reads outside its input nor writes
// outside its vector, and always ends: a stream that stops making progress or is corrupt ends
// with its failure code.
#ifndef ZLIB_ZLIBREADERWRITER_H_
#define ZLIB_ZLIBREADERWRITER_H_

#include <cstdint>

#include "Packs/OutputBuffer.h"
#include "Packs/PackStatus.h"
#include "payload/MemoryReader.h"

class ZLibReaderWriter {
 public:
  static constexpr uint32_t kWindow = 1u << 20;

  // Inflates `inputCount` bytes from `input`'s cursor, appending at `output`'s cursor. On
  // success the vector ends right after the produced bytes and the cursor stands there. On
  // failure `status` holds the code (1, 2 or 7) and a trail; the output is undefined.
  static void Inflate(uint32_t inputCount, OutputBuffer* output, MemoryReader* input,
                      PackStatus* status);
};

#endif  // ZLIB_ZLIBREADERWRITER_H_
