#include "apply/ApplyFileEntry.h"

#include <zlib.h>

#include <memory>
#include <string>

#include "Packs/PackedBlock.h"
#include "apply/ApplyToPackage.h"
#include "apply/StagedFile.h"
#include "platform/File.h"

namespace {

bool Fail(InstallContext* context, int code) {
  context->SetFailure(code);
  return false;
}

// A disk write failure names the file, as the user has to find it.
bool FailWrite(InstallContext* context, const FileEntry& entry) {
  context->SetFailure(kFailureDiskWrite);
  context->m_resultMessage += " : " + entry.name;
  return false;
}

std::string ParentOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void CreateRepairMarker(const InstallContext& context) {
  // The game's own repair tool looks for it; whether it could be made changes nothing here.
  platform::File::Open(context.m_installDir + "\\repair.flg", platform::Access::kWrite,
                       platform::Share::kNone, platform::Disposition::kCreateAlways);
}

bool ApplyPackageEntry(const FileEntry& entry, InstallContext* context, const ManifestEntry& owner,
                       float step) {
  const std::string folder = context->m_installDir + owner.folder;
  const std::string packagePath = folder + "\\" + owner.fileName;
  if (!platform::Exists(packagePath)) {
    PackageFile created;
    if (!platform::CreateDirectories(folder) ||
        created.Create(packagePath, owner.packageFlag != 0 ? 1 : 0, context->m_packageCode) !=
            kPackageOk ||
        !created.Close()) {
      return Fail(context, kFailureDiskWrite);
    }
  }
  if (packagePath != context->m_openPackagePath) {
    if (!context->m_package.Close()) return Fail(context, kFailureDiskWrite);
    switch (context->m_package.Open(packagePath, context->m_packageCode)) {
      case kPackageOk:
        context->m_openPackagePath = packagePath;
        break;
      case kPackageBackupFailed:
        CreateRepairMarker(*context);
        context->m_openPackagePath = packagePath;
        break;
      default:
        context->m_openPackagePath.clear();
        return Fail(context, kFailureClientFile);
    }
  }
  return ApplyToPackage(entry, context, packagePath, step);
}

// Inflates the EnzBlob's stream chunk by chunk into `file`. Returns false with the code set.
bool InflateInto(const FileEntry& entry, InstallContext* context, uint8_t* blob, uint32_t size,
                 StagedFile* file) {
  // A blob without stream bytes cannot end its stream; even its length word is unreadable.
  if (size <= kLengthWordSize) return Fail(context, kFailurePatch);
  const uint32_t length = UnmaskEnzBlob(blob, size);
  std::unique_ptr<uint8_t[]> chunk = context->AllocateBuffer(kLooseChunk);
  if (chunk == nullptr) return Fail(context, kFailurePatch);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Fail(context, kFailurePatch);
  z.next_in = blob + kLengthWordSize;
  z.avail_in = size - kLengthWordSize;
  int result;
  do {
    z.next_out = chunk.get();
    z.avail_out = kLooseChunk;
    result = inflate(&z, Z_NO_FLUSH);
    const uint32_t produced = kLooseChunk - z.avail_out;
    // More than the length word promises can only be a damaged blob.
    if (z.total_out > length) result = Z_DATA_ERROR;
    if (result != Z_DATA_ERROR && produced != 0 && !file->Write(chunk.get(), produced)) {
      inflateEnd(&z);
      return FailWrite(context, entry);
    }
    if (context->m_abortRequested) {
      inflateEnd(&z);
      return Fail(context, kFailureCancelled);
    }
    // Z_OK always made progress; anything else ends the stream, well or badly.
  } while (result == Z_OK);
  const bool whole = result == Z_STREAM_END && z.avail_in == 0 && z.total_out == length;
  inflateEnd(&z);
  return whole ? true : Fail(context, kFailurePatch);
}

bool ApplyLooseFile(const FileEntry& entry, InstallContext* context, float step) {
  const std::string fullPath = context->m_installDir + entry.name;
  if (!platform::CreateDirectories(ParentOf(fullPath))) return FailWrite(context, entry);
  if (entry.op == '-') {
    // A file that is not there is removed already; one that stays is a failed write.
    if (!platform::DeleteFile(fullPath) && platform::Exists(fullPath)) {
      return FailWrite(context, entry);
    }
    platform::SyncParentDirectory(fullPath);
    context->AdvanceProgress(step);
    return true;
  }

  const PayloadFile* stored = context->m_payload.Find(entry.name + ".enz");
  if (stored == nullptr) return Fail(context, kFailurePatch);
  std::unique_ptr<uint8_t[]> bytes;
  if (ExtractStored(*context, *stored, &bytes) != StoredResult::kOk) {
    return Fail(context, kFailurePatch);
  }
  context->AdvanceProgress(step / 2);
  context->PumpProgress();
  if (context->m_abortRequested) return Fail(context, kFailureCancelled);

  // Asked of the volume that will hold the file. A query that fails proves nothing: the
  // writes below report a full disk themselves.
  uint64_t freeBytes = 0;
  if (platform::FreeSpace(fullPath, &freeBytes) && entry.size > freeBytes) {
    return Fail(context, kFailureDiskSpace);
  }
  StagedFile file(fullPath);
  if (!file.Create()) return FailWrite(context, entry);
  if (!InflateInto(entry, context, bytes.get(), stored->size, &file)) return false;
  if (!file.Commit()) return FailWrite(context, entry);
  context->AdvanceProgress(step / 2);
  context->PumpProgress();
  return true;
}

}  // namespace

bool ApplyFileEntry(const FileEntry& entry, InstallContext* context, float step) {
  const int32_t owner = context->m_manifest.FindPackage(entry.name);
  if (owner >= 0) {
    return ApplyPackageEntry(entry, context, context->m_manifest.entries[owner], step);
  }
  return ApplyLooseFile(entry, context, step);
}
