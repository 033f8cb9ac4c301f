// Reads the header of a packed block: a 4-byte length word masked with a key byte derived from
// the block's trailing byte, followed by one zlib stream that runs to the block's end.
#ifndef PACKS_FORMATZLIBSTREAM_H_
#define PACKS_FORMATZLIBSTREAM_H_

#include <cstdint>

#include "Packs/PackStatus.h"
#include "payload/MemoryReader.h"

// `reader`'s cursor stands at the block's start and its end is the block's end. Returns the
// unmasked length and leaves the cursor at the stream's first byte; on failure returns 0 with
// code 2 in `status`.
uint32_t FormatZLibStreamReadHeader(MemoryReader* reader, PackStatus* status);

#endif  // PACKS_FORMATZLIBSTREAM_H_
