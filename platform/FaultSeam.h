// Internal hooks between File.cpp and FaultInjection.cpp; nothing outside platform/ uses them.
//
// File.cpp asks Mutation() before every mutating call, but only while g_active is set, so that an
// unarmed seam costs one branch. The Note* and Before* hooks feed the power-loss journal and do
// nothing unless a power-loss crash is armed and has not happened yet. Paths are resolved POSIX
// paths.
#ifndef PLATFORM_FAULTSEAM_H_
#define PLATFORM_FAULTSEAM_H_

#include <sys/types.h>

#include <string>

namespace platform::fault::internal {

extern bool g_active;

enum class Verdict { kGo, kFail, kShort };

// Counts one mutating call and says what the armed plan does to it.
Verdict Mutation(bool is_write);
// True while a power-loss crash is armed and has not yet happened: only then is there a journal.
bool Journaling();
// True while FreeSpace must report a full disk.
bool DiskFull();

// What a later Restart needs to put a file or folder back as it durably was.
struct Image {
  bool present = false;
  bool is_dir = false;
  mode_t mode = 0;
  std::string bytes;
};
Image Capture(const std::string& path);

void BeforeDataChange(int fd);  // the file's content or size is about to change
void NoteFlushed(int fd);
void NoteCreated(const std::string& path);
void NoteRenamed(const std::string& from, const std::string& to, Image replaced);
void NoteDeleted(const std::string& path, Image image);
void NoteDirSynced(int dir_fd);

// The folder that holds `posix_path` ("." for a bare name).
std::string ParentDirectory(const std::string& posix_path);

}  // namespace platform::fault::internal

#endif  // PLATFORM_FAULTSEAM_H_
