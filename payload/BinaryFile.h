// A file read and written at absolute 64-bit positions, reporting a ResultCode through an
// out-parameter for every transfer. Owns its handle and closes it when destroyed; not copied.
//
// Codes: 0 success; 2 the position or range lies beyond the end of the file (nothing moved);
// 3 a short read; 4 a short write; 5 the read call failed; 6 the write call failed.
// A failed Seek or Read leaves the file position where it was.
#ifndef PAYLOAD_BINARYFILE_H_
#define PAYLOAD_BINARYFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "payload/ResultCode.h"
#include "platform/File.h"

class BinaryFile {
 public:
  BinaryFile() = default;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Reports nothing; ask IsOpen.
  void Open(const std::string& path, platform::Access access, platform::Share share,
            platform::Disposition disposition);
  bool IsOpen() const { return file_.IsOpen(); }
  uint64_t Size() const;                           // 0 when the size cannot be read
  void Seek(uint64_t position, ResultCode* code);  // allowed up to and including Size()
  void Read(uint32_t count, void* buffer, ResultCode* code);
  void Write(const void* buffer, uint32_t count, ResultCode* code);
  // Writes `text` as a 50-byte field: the text, then zero padding (a 50-byte text has no
  // terminator). A text longer than 50 bytes is refused with code 6 and nothing is written.
  void WriteFixedText(std::string_view text, ResultCode* code);
  bool Flush() { return file_.Flush(); }
  void Close() { file_.Close(); }

  static constexpr uint32_t kFixedTextSize = 50;

 private:
  platform::File file_;
};

#endif  // PAYLOAD_BINARYFILE_H_
