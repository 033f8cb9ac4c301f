// Reader of the ".lst" list form: "LS", a list type (1, 2 or 3), a ProgramId for types 2 and 3
// (masked in type 3), then a packed block holding the list body: package count and records,
// file count and 305-byte file records.
#ifndef PACKS_FILELIST_H_
#define PACKS_FILELIST_H_

#include <cstdint>
#include <vector>

#include "Packs/ListEntries.h"
#include "Packs/PackStatus.h"
#include "payload/ProgramId.h"

struct FileListContent {
  ProgramId programId{};  // zero for type 1
  std::vector<NewPackageEntry> packages;
  std::vector<FileEntry> files;
};

// Reads the list at `bytes`. Success is an empty trail in `status`; on failure `out` is
// undefined. Counts are checked against the unpacked body before anything is reserved.
void ReadFileList(const uint8_t* bytes, uint32_t size, FileListContent* out, PackStatus* status);

#endif  // PACKS_FILELIST_H_
