// Writers of the client's small stored formats, each the mirror of its reader: the client
// manifest "res.pak" (versions 2 and 3), file lists in the ".lst" form (types 1, 2, 3) and the
// plain ".inf" form, and the client version file "config.patch".
#ifndef BUILDER_FORMATWRITERS_H_
#define BUILDER_FORMATWRITERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Packs/ListEntries.h"
#include "payload/ClientManifest.h"
#include "payload/ProgramId.h"

// Makes a ManifestEntry; false when a text does not fit its 260-byte field with a terminator.
bool MakeManifestEntry(std::string_view fileName, std::string_view folder, uint8_t packageFlag,
                       ManifestEntry* out);
// Version 2 stores the ProgramId as given, version 3 masked. Empty on a bad version.
std::vector<uint8_t> MakeClientManifest(int version, const ProgramId& programId,
                                        const std::vector<ManifestEntry>& entries);
bool WriteClientManifest(const std::string& path, int version, const ProgramId& programId,
                         const std::vector<ManifestEntry>& entries);

enum class ListForm { kLst, kInf };
// `type` (1, 2 or 3) applies to the ".lst" form only; the ".inf" form carries no ProgramId
// and no `extra`. Empty when a name does not fit its field or the type is unknown.
std::vector<uint8_t> MakeFileList(ListForm form, int type, const ProgramId& programId,
                                  const std::vector<NewPackageEntry>& packages,
                                  const std::vector<FileEntry>& files);

// A 100-byte file with `version` (at most 49 bytes) and a zero byte at offset 50.
std::vector<uint8_t> MakeConfigPatch(std::string_view version);
bool WriteConfigPatch(const std::string& path, std::string_view version);

// Writes `bytes` to a new file at `path` (replacing one that exists).
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

#endif  // BUILDER_FORMATWRITERS_H_
