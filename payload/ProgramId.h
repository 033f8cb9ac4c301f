// Four bytes that identify the product a client or a patch belongs to. A first byte of zero
// means "none": the product check is skipped.
#ifndef PAYLOAD_PROGRAMID_H_
#define PAYLOAD_PROGRAMID_H_

#include <array>
#include <cstdint>

using ProgramId = std::array<uint8_t, 4>;

inline bool HasProgramId(const ProgramId& id) { return id[0] != 0; }

#endif  // PAYLOAD_PROGRAMID_H_
