// The net effect of all version steps still to apply: the packages to create and the file
// entries in order of application, with a name index over the files and the patch's
// ProgramId. Read from the first step's list, then merged with each later one.
#ifndef APPLY_APPLYPLAN_H_
#define APPLY_APPLYPLAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Packs/ListEntries.h"
#include "package/NameIndex.h"
#include "payload/ProgramId.h"

class ApplyPlan {
 public:
  size_t NewPackageCount() const { return newPackages.size(); }
  size_t FileCount() const { return files.size(); }
  // Null when `i` is not below the count.
  const NewPackageEntry* NewPackageAt(size_t i) const {
    return i < newPackages.size() ? &newPackages[i] : nullptr;
  }
  const FileEntry* FileAt(size_t i) const { return i < files.size() ? &files[i] : nullptr; }
  // The file entry of that name (ASCII case folded), or null.
  const FileEntry* FindFile(std::string_view name) const;

  std::vector<NewPackageEntry> newPackages;
  std::vector<FileEntry> files;
  std::unique_ptr<NameIndex> nameIndex;
  ProgramId programId{};
};

// Replaces the plan's content by the list. A name ending in exactly ".lst" is read as the
// FileList form, any other as the plain form (a packed block only). On false the plan is
// unchanged.
bool ParseFirstList(std::string_view listName, ApplyPlan* plan, const uint8_t* bytes,
                    uint32_t size);
// Merges a later step's list into the plan. On false the plan is unchanged.
bool MergeList(std::string_view listName, uint32_t size, ApplyPlan* plan, const uint8_t* bytes);
// False when the index cannot be allocated.
bool RebuildIndex(ApplyPlan* plan);

#endif  // APPLY_APPLYPLAN_H_
