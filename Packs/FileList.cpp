#include "Packs/FileList.h"

#include <algorithm>
#include <cstring>

#include "Packs/FormatConstants.h"
#include "Packs/FormatZLibStream.h"
#include "Packs/OutputBuffer.h"
#include "Zlib/ZLibReaderWriter.h"
#include "payload/MemoryReader.h"

namespace {

constexpr uint64_t kMaxInflateRatio = 1032;  // zlib never unpacks one byte to more

// Reads a 260-byte text field that must hold its terminator.
bool ReadName(OutputBuffer* body, std::string* text, PackStatus* status) {
  char field[kListNameField];
  ResultCode code = kResultOk;
  body->ReadBytes(sizeof(field), field, &code);
  if (code != kResultOk) {
    PACK_FAIL(*status, code);
    return false;
  }
  const void* end = std::memchr(field, 0, sizeof(field));
  if (end == nullptr) {
    PACK_FAIL(*status, kPackBadData);
    return false;
  }
  text->assign(field, static_cast<const char*>(end) - field);
  return true;
}

// Reads a count of records of `recordSize` bytes; the records must fit the rest of the body,
// so that a damaged count never sizes anything.
bool ReadCount(OutputBuffer* body, uint32_t recordSize, uint32_t* count, PackStatus* status) {
  ResultCode code = kResultOk;
  body->ReadU32(count, &code);
  if (code == kResultOk && *count > (body->bytes().size() - body->cursor()) / recordSize) {
    code = kPackOutOfRange;
  }
  if (code != kResultOk) PACK_FAIL(*status, code);
  return code == kResultOk;
}

bool ReadBody(OutputBuffer* body, FileListContent* out, PackStatus* status) {
  uint32_t count = 0;
  if (!ReadCount(body, kListPackageRecord, &count, status)) return false;
  out->packages.resize(count);
  ResultCode code = kResultOk;
  for (NewPackageEntry& package : out->packages) {
    if (!ReadName(body, &package.name, status) || !ReadName(body, &package.directory, status)) {
      return false;
    }
    body->ReadU8(&package.flag, &code);
  }
  if (!ReadCount(body, kListFileRecordLst, &count, status)) return false;
  out->files.resize(count);
  for (FileEntry& file : out->files) {
    if (!ReadName(body, &file.name, status)) return false;
    uint8_t op = 0;
    body->ReadU64(&file.size, &code);
    body->ReadU8(&op, &code);
    body->ReadBytes(file.checksum.size(), file.checksum.data(), &code);
    body->ReadU32(&file.extra, &code);
    file.op = static_cast<char>(op);
  }
  // The counts were checked against the body, so no field above can have run out.
  if (code != kResultOk) PACK_FAIL(*status, code);
  return code == kResultOk;
}

}  // namespace

void ReadFileList(const uint8_t* bytes, uint32_t size, FileListContent* out, PackStatus* status) {
  MemoryReader reader(bytes, size);
  uint8_t head[3];
  ResultCode code = kResultOk;
  reader.ReadBytes(sizeof(head), head, &code);
  if (code != kResultOk) return PACK_FAIL(*status, code);
  if (head[0] != 'L' || head[1] != 'S' || head[2] < 1 || head[2] > 3) {
    return PACK_FAIL(*status, kPackBadData);
  }
  out->programId = {};
  if (head[2] != 1) {
    reader.ReadBytes(4, out->programId.data(), &code);
    if (code != kResultOk) return PACK_FAIL(*status, code);
    if (head[2] == 3) {
      for (uint8_t& b : out->programId) b ^= format::kFormatMask;
    }
  }

  MemoryReader block(reader.cursor(), reader.remaining());
  const uint32_t length = FormatZLibStreamReadHeader(&block, status);
  if (!status->ok()) return PACK_TRACE(*status);
  OutputBuffer body;
  // The length word is only a hint; a damaged one must not reserve more than the stream can
  // yield.
  body.bytes().reserve(std::min<uint64_t>(length, kMaxInflateRatio * block.remaining()));
  body.bytes().resize(1);
  body.set_cursor(0);
  ZLibReaderWriter::Inflate(block.remaining(), &body, &block, status);
  if (!status->ok()) return PACK_TRACE(*status);
  body.Reset();
  if (!ReadBody(&body, out, status)) PACK_TRACE(*status);
}
