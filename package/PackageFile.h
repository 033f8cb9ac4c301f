// A resource package: a 24-byte header, the entries' data, and a compressed directory block at
// the end of the file. Opened for update, it takes a backup of its directory block beside it
// (items.pak -> items.bak) and marks its header 0xBE; Close writes the new directory, marks the
// header 0xED and deletes the backup. A package found marked 0xBE is restored from its backup
// by the next Open, which undoes every append and directory change of the unfinished update
// (bytes that ReplaceEntryAt rewrote in place are not covered).
//
// The protocol orders its writes with explicit flushes: the backup (and its folder entry) is
// durable before the header says 0xBE, and that header before any entry data is written; entry
// data and the new directory are durable before the header says 0xED, and that header before
// the backup is deleted. A crash at any point therefore leaves the package either as it was
// before the update or as Close committed it.
//
// Create builds the new, empty package under a temporary name and renames it into place, so
// that a crash inside Create leaves either no package or an empty one that opens.
//
// Not thread-safe. The owner calls Close before destroying an object; destruction releases the
// handle without committing, which leaves an open update to the next Open's recovery.
#ifndef PACKAGE_PACKAGEFILE_H_
#define PACKAGE_PACKAGEFILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/NameIndex.h"
#include "package/PackageEntry.h"
#include "package/PackageHeader.h"
#include "payload/ResultCode.h"
#include "platform/File.h"

// Results of Open and OpenForReading.
inline constexpr ResultCode kPackageOk = 0;
inline constexpr ResultCode kPackageCannotOpen = 1;  // cannot be opened, reopened or marked
inline constexpr ResultCode kPackageInvalid = 3;     // magic, state byte or file size
inline constexpr ResultCode kPackageUnknownVersion = 4;
inline constexpr ResultCode kPackageUnreadable = 5;  // header or directory cannot be read
inline constexpr ResultCode kPackageRecoveryFailed = 7;
inline constexpr ResultCode kPackageAlreadyOpen = 8;
inline constexpr ResultCode kPackageNeedsRecovery = 9;  // OpenForReading of a 0xBE package only
inline constexpr ResultCode kPackageBackupFailed = 17;  // package left as it was
// Results of Create.
inline constexpr ResultCode kPackageCannotCreate = 2;      // also: the object is still open
inline constexpr ResultCode kPackageCannotInitialize = 6;  // header or initial backup

class PackageFile {
 public:
  // Positions are handed to the game client as signed 32-bit distances.
  static constexpr uint32_t kMaxPackageSize = 0x7FFFFFFF;
  // Entry data are written, and compressed, in slices of this size.
  static constexpr uint32_t kChunk = 131072;

  PackageFile();
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Opens an existing package for update, recovering it first when it was left marked 0xBE.
  // Any result but 0 leaves the object closed (8 leaves the open package untouched).
  ResultCode Open(const std::string& path, std::string_view packageCode);
  // Opens a package for inspection: no backup, nothing written. A package marked 0xBE is
  // reported with 9 and left as it is. The entry operations refuse a package opened this way.
  ResultCode OpenForReading(const std::string& path, std::string_view packageCode);
  // Creates a new, empty package (replacing any file at `path`) and leaves it open for update.
  // Storage mode 0 stores entries as given, 1 compresses them with zlib.
  ResultCode Create(const std::string& path, uint32_t storageMode, std::string_view packageCode);

  bool IsOpen() const { return file_.IsOpen(); }
  bool IsOpenForUpdate() const { return file_.IsOpen() && forUpdate_; }

  // Commits an update and closes the package. Returns false only when an update could not be
  // committed: the object then stays open for update, the file marked 0xBE with its backup, and
  // a later Close tries again. Closing a closed or read-only object returns true.
  bool Close();

  // Entry writes; each needs the package open for update and returns false on any failure. A
  // failed append changes no record and leaves the data end where it was.
  bool AddEntry(std::string_view name, const void* data, uint32_t size);
  bool ReplaceEntry(std::string_view name, const void* data, uint32_t size);
  bool ReplaceEntryAt(uint32_t index, const void* data, uint32_t size);
  bool MarkEntryDeleted(std::string_view name);
  uint32_t StoredSizeAt(uint32_t index) const;  // 0 when closed or out of range

  // The entry index of the most recent entry of that name, retired ones included; -1 when the
  // name is unknown or the package is closed.
  int64_t FindEntry(std::string_view name) const;
  const NameIndex* nameIndex() const { return nameIndex_.get(); }  // null while closed
  const std::vector<PackageEntry>& entries() const { return entries_; }
  // The content of a live entry, inflated in storage mode 1; false on a retired entry, a range
  // beyond the file, or data that do not inflate to the recorded content size.
  bool ReadEntry(uint32_t index, std::vector<uint8_t>* content);

  int version() const { return version_; }  // 1, 2 or 3 while open, 0 when closed
  const PackageHeader& header() const { return header_; }
  const std::string& path() const { return path_; }

  // The backup's path: the package path with its last four characters replaced by ".bak".
  static std::string BackupPath(const std::string& path);
  // Benchmarks only: skips every flush and folder sync, to measure what the barriers cost.
  static void SetDurableForBenchmark(bool durable);

 private:
  ResultCode OpenChecked(const std::string& path, std::string_view packageCode, bool forUpdate);
  bool ReadDirectory();
  bool WriteDirectory();
  bool WriteBackup();
  bool RecoverFromBackup();
  void DeleteBackup();
  bool WriteHeader(const PackageHeader& header);
  bool WriteAt(uint32_t position, const uint8_t* data, uint32_t size);
  bool PrepareStored(const void* data, uint32_t size, std::unique_ptr<uint8_t[]>* buffer,
                     const uint8_t** stored, uint32_t* storedSize);
  bool CanAppend(uint32_t size) const;
  void Release();

  platform::File file_;
  bool forUpdate_ = false;
  PackageHeader header_;
  PackageHeader diskHeader_;  // what the header on disk says while the update is open
  std::vector<PackageEntry> entries_;
  std::string path_;
  int version_ = 0;
  std::vector<uint8_t> directoryKey_;
  std::unique_ptr<NameIndex> nameIndex_;
  // The file's bytes from the data end to its end, as ReadDirectory found them, after 4 spare
  // bytes for the backup's saved data end; WriteBackup saves them without reading them again.
  std::unique_ptr<uint8_t[]> tail_;
  uint32_t tailSize_ = 0;
};

#endif  // PACKAGE_PACKAGEFILE_H_
