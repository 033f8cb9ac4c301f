// A file replaced whole or not at all: written under a temporary name beside its target, made
// durable, then renamed over the target. Until Commit succeeds the target keeps its old
// content; a StagedFile destroyed uncommitted removes its temporary file.
#ifndef APPLY_STAGEDFILE_H_
#define APPLY_STAGEDFILE_H_

#include <cstdint>
#include <string>
#include <utility>

#include "platform/File.h"

class StagedFile {
 public:
  // Beside the target, so that the rename stays on one volume.
  static constexpr const char* kSuffix = ".~up";

  explicit StagedFile(std::string target) : target_(std::move(target)) {}
  ~StagedFile() { Abandon(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool Create();  // replaces a temporary file left by an interrupted run
  bool Write(const void* data, uint32_t size);  // false on a failed or short write
  bool Commit();  // flush, close, rename over the target, sync the folder
  void Abandon();

 private:
  std::string TempPath() const { return target_ + kSuffix; }

  std::string target_;
  platform::File file_;
  bool created_ = false;
};

#endif  // APPLY_STAGEDFILE_H_
