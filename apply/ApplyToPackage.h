// Applies one file entry into the context's open package: retires the entry for op '-',
// otherwise takes the new content from the payload (the entry's name + ".enz", an EnzBlob),
// checks that it inflates to exactly its recorded length, and adds or replaces the package
// entry. The entry's name inside the package is its path below the package's folder stem
// ("\data\gfx\tex\a.dds" in "\data\gfx.pak" is "\tex\a.dds").
//
// Advances m_progress by `step` in total, pumps after inflating and at the end, and stops
// with FailureCode 13 before writing when Exit was confirmed. On false, SetFailure was called
// and nothing of this entry reached the package unless the package write itself failed.
#ifndef APPLY_APPLYTOPACKAGE_H_
#define APPLY_APPLYTOPACKAGE_H_

#include <cstdint>
#include <string>

#include "Packs/ListEntries.h"
#include "apply/InstallContext.h"

bool ApplyToPackage(const FileEntry& entry, InstallContext* context, const std::string& packagePath,
                    float step);

#endif  // APPLY_APPLYTOPACKAGE_H_
