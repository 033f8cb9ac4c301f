// Applies one file entry of the plan. An entry below a package's folder (as the client
// manifest routes it) goes into that package, which is created when missing and becomes the
// context's open package (the previous one is committed first). Any other entry is a loose
// file: deleted for op '-', otherwise inflated from the payload in 256 KiB chunks into a
// temporary file that replaces the old one only once it is complete and durable.
//
// A package whose backup cannot be written (open result 17) leaves the marker "\repair.flg"
// in the install directory and stays closed; its later writes fail with FailureCode 14.
//
// Advances m_progress by `step` in total. On false, SetFailure was called; a loose file that
// could not be written keeps its old content, and the message of FailureCode 16 names it.
#ifndef APPLY_APPLYFILEENTRY_H_
#define APPLY_APPLYFILEENTRY_H_

#include <cstdint>

#include "Packs/ListEntries.h"
#include "apply/InstallContext.h"

inline constexpr uint32_t kLooseChunk = 256 * 1024;

bool ApplyFileEntry(const FileEntry& entry, InstallContext* context, float step);

#endif  // APPLY_APPLYFILEENTRY_H_
