// The records of a version step's file list, as the apply plan holds them.
#ifndef PACKS_LISTENTRIES_H_
#define PACKS_LISTENTRIES_H_

#include <array>
#include <cstdint>
#include <string>

// A package file that a step creates (empty, before any file is applied).
struct NewPackageEntry {
  std::string name;       // file name with a four-character extension, at most 259 bytes
  std::string directory;  // empty or "\dir\sub", relative to the install directory
  uint8_t flag = 0;       // non-zero: the package stores its entries deflated
};

// What a step does with one file: '+' new, '*' changed, '-' removed; '#' only while merging.
struct FileEntry {
  std::string name;   // "\data\gfx\a.dds", relative to the install directory
  uint64_t size = 0;  // size of the new content
  char op = 0;
  std::array<char, 32> checksum{};  // carried, not interpreted
  uint32_t extra = 0;               // ".lst" form only; carried, not interpreted
};

inline constexpr uint32_t kListNameField = 260;
inline constexpr uint32_t kListPackageRecord = 521;
inline constexpr uint32_t kListFileRecordLst = 305;
inline constexpr uint32_t kListFileRecordInf = 301;

#endif  // PACKS_LISTENTRIES_H_
