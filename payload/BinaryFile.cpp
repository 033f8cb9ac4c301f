/*
 * Wraps a platform::File and reports every transfer through a ResultCode. Seek and Read check the
 * request against the current size before they touch the handle, so a refused request moves
 * nothing. Read and Write turn the platform call's result and its byte count into a code.
 * WriteFixedText builds the whole 50-byte field in memory and hands it to Write in one call.
 */
#include "payload/BinaryFile.h"

#include <cstring>

void BinaryFile::Open(const std::string& path, platform::Access access, platform::Share share,
                      platform::Disposition disposition) {
  file_ = platform::File::Open(path, access, share, disposition);
}

uint64_t BinaryFile::Size() const {
  uint64_t size = 0;
  return file_.Size(&size) ? size : 0;
}

void BinaryFile::Seek(uint64_t position, ResultCode* code) {
  uint64_t size;
  if (!file_.Size(&size) || position > size) {
    *code = kResultOutOfRange;
    return;
  }
  file_.Seek(position);
  *code = kResultOk;
}

void BinaryFile::Read(uint32_t count, void* buffer, ResultCode* code) {
  uint64_t size, position;
  if (!file_.Size(&size) || !file_.Tell(&position)) {
    *code = kResultReadFailed;
    return;
  }
  // The end is computed in 64 bits. Example: with a size of 10 at position 6, a count of 5 ends at
  // 11, so it is refused without reading the four bytes that remain.
  if (count > size || position + count > size) {
    *code = kResultOutOfRange;
    return;
  }
  uint32_t done = 0;
  const bool called = file_.Read(buffer, count, &done);
  *code = !called ? kResultReadFailed : done < count ? kResultShortRead : kResultOk;
  // A failed read leaves the position where it was, as a failed range test does.
  if (*code != kResultOk) file_.Seek(position);
}

void BinaryFile::Write(const void* buffer, uint32_t count, ResultCode* code) {
  uint32_t done = 0;
  const bool called = file_.Write(buffer, count, &done);
  *code = !called ? kResultWriteFailed : done < count ? kResultShortWrite : kResultOk;
}

void BinaryFile::WriteFixedText(std::string_view text, ResultCode* code) {
  if (text.size() > kFixedTextSize) {
    *code = kResultWriteFailed;
    return;
  }
  // One write of the whole field: the text, a terminator when it fits, zero padding.
  char field[kFixedTextSize] = {};
  // The size test above guarantees the copy fits. The bytes after the text stay zero, which gives
  // the terminator and the padding.
  std::memcpy(field, text.data(), text.size());
  Write(field, kFixedTextSize, code);
}
