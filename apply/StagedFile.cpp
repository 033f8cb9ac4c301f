/*
 * Create opens the temporary file, Write appends to it, and Commit renames it over the target.
 * created_ records whether a temporary file of this object exists, so that Abandon removes it only
 * then.
 */
#include "apply/StagedFile.h"

bool StagedFile::Create() {
  // Abandon first, so a repeated Create removes this object's earlier temporary file before making
  // a new one.
  Abandon();
  file_ = platform::File::Open(TempPath(), platform::Access::kWrite, platform::Share::kNone,
                               platform::Disposition::kCreateAlways);
  created_ = file_.IsOpen();
  return created_;
}

bool StagedFile::Write(const void* data, uint32_t size) {
  uint32_t done = 0;
  return file_.IsOpen() && file_.Write(data, size, &done) && done == size;
}

bool StagedFile::Commit() {
  if (!file_.IsOpen() || !file_.Flush()) return false;
  file_.Close();
  if (!platform::RenameFile(TempPath(), target_)) return false;
  // Cleared once renamed so Abandon deletes nothing. A failed directory sync still returns false,
  // though the target is already replaced.
  created_ = false;
  // The rename is what a crash must not lose once the caller moves on.
  return platform::SyncParentDirectory(target_);
}

void StagedFile::Abandon() {
  file_.Close();
  if (created_) platform::DeleteFile(TempPath());
  created_ = false;
}
