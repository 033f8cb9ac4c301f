// The system's small-integer status: 0 is success, each operation lists its other values.
#ifndef PAYLOAD_RESULTCODE_H_
#define PAYLOAD_RESULTCODE_H_

#include <cstdint>

using ResultCode = uint32_t;

// Values produced by the file primitives (BinaryFile, MemoryReader).
inline constexpr ResultCode kResultOk = 0;
inline constexpr ResultCode kResultOutOfRange = 2;  // position or range beyond the end
inline constexpr ResultCode kResultShortRead = 3;
inline constexpr ResultCode kResultShortWrite = 4;
inline constexpr ResultCode kResultReadFailed = 5;
inline constexpr ResultCode kResultWriteFailed = 6;

#endif  // PAYLOAD_RESULTCODE_H_
