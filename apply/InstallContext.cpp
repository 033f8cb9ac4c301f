/*
 * Supplies the default nothrow allocator and the copy of a payload file's stored bytes out of the
 * installer module.
 */
#include "apply/InstallContext.h"

#include <new>

#include "platform/File.h"

std::unique_ptr<uint8_t[]> InstallContext::AllocateBuffer(size_t size) const {
  // With nothrow, exhaustion yields null instead of throwing, and ExtractStored reports that as
  // kNoMemory.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

StoredResult ExtractStored(const InstallContext& context, const PayloadFile& file,
                           std::unique_ptr<uint8_t[]>* bytes) {
  platform::File module =
      platform::File::Open(context.m_modulePath, platform::Access::kRead, platform::Share::kRead,
                           platform::Disposition::kOpenExisting);
  uint64_t moduleSize = 0;
  // Widening offset to 64 bits keeps offset plus size from wrapping, so an out-of-range entry
  // fails before allocating.
  if (!module.IsOpen() || !module.Size(&moduleSize) ||
      uint64_t{file.offset} + file.size > moduleSize) {
    return StoredResult::kFailed;
  }
  module.Close();
  *bytes = context.AllocateBuffer(file.size == 0 ? 1 : file.size);
  if (*bytes == nullptr) return StoredResult::kNoMemory;
  return context.m_payload.Extract(context.m_modulePath, file.name, bytes->get())
             ? StoredResult::kOk
             : StoredResult::kFailed;
}
