// One record of a package directory: an entry's name and where its data lie.
//
// The offset counts from the start of the file. A retired entry (MarkEntryDeleted) keeps its
// record and its place in the name index until Close, which leaves it out of the directory.
#ifndef PACKAGE_PACKAGEENTRY_H_
#define PACKAGE_PACKAGEENTRY_H_

#include <cstdint>
#include <string>

struct PackageEntry {
  static constexpr uint32_t kRetired = 0xFFFFFFFF;

  std::string name;  // case kept as the caller gave it
  uint32_t offset = 0;
  uint32_t contentSize = 0;
  uint32_t storedSize = 0;  // the content size in storage mode 0, the zlib stream's in mode 1

  bool retired() const { return offset == kRetired; }
};

#endif  // PACKAGE_PACKAGEENTRY_H_
