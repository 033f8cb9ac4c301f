// The one seam through which every byte of file I/O passes.
//
// Stands in for the handful of Win32 file calls the installer was written against: open with an
// access, a share mode and a disposition; read and write at the current position reporting the
// count transferred; absolute 64-bit seek; size; truncate; flush. Paths are Windows-style strings
// (backslashes, as the stored formats spell them) built by plain concatenation; the layer maps
// '\' to '/' and, where a component does not exist under its exact name but does under a name
// that differs only in ASCII letter case, uses the existing one. New files and folders take the
// name as given.
//
// Share modes are advisory locks (flock) on the open file: they stop other opens of this layer,
// in this or any other process, and nothing else; a process that does not use this layer is not
// stopped. As on Windows, an open conflicts with every other open of the file unless both only
// read and both share reading. A file without any write permission bit refuses write access (and
// CreateAlways) even to root, as a Windows read-only file does; a folder cannot be opened.
//
// Every operation reports failure by its return value and never throws. Tests can make any
// mutating call fail, or simulate a crash or a power loss, through FaultInjection.h.
#ifndef PLATFORM_FILE_H_
#define PLATFORM_FILE_H_

#include <cstdint>
#include <string>
#include <utility>

namespace platform {

enum class Access { kRead, kWrite, kReadWrite };
enum class Share { kNone, kRead };
enum class Disposition { kOpenExisting, kCreateAlways };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Returns a closed File on failure; IsOpen tells. CreateAlways creates the file or truncates
  // the existing one, but only once the share lock is held, so a refused open changes nothing.
  static File Open(const std::string& path, Access access, Share share, Disposition disposition);

  bool IsOpen() const { return fd_ >= 0; }
  // Both report false when the call itself failed; *done is the count actually transferred.
  bool Read(void* buffer, uint32_t count, uint32_t* done);
  bool Write(const void* buffer, uint32_t count, uint32_t* done);
  bool Seek(uint64_t position);  // absolute; may pass the end, as on Windows
  bool Tell(uint64_t* position) const;
  bool Size(uint64_t* size) const;
  bool Truncate();  // at the current position
  // Data and size reach stable storage. A new file's name does not: that takes
  // SyncParentDirectory, as POSIX has it.
  bool Flush();
  void Close();

 private:
  File(int fd, std::string path, bool writable)
      : fd_(fd), writable_(writable), path_(std::move(path)) {}
  int fd_ = -1;
  bool writable_ = false;  // read access with CreateAlways holds a writable fd but may not write
  std::string path_;       // the resolved POSIX path, for the fault seam's bookkeeping
};

// Maps a Windows-style path to the POSIX path that names the existing file or folder, folding
// letter case per component where the exact name is missing. A missing component keeps its name.
std::string ResolvePath(const std::string& path);

bool Exists(const std::string& path);  // anything at all: file, folder, other
bool IsDirectory(const std::string& path);
bool CreateDirectories(const std::string& path);  // true when the folder exists afterwards
bool DeleteFile(const std::string& path);         // a file, not a folder
bool RenameFile(const std::string& from, const std::string& to);  // replaces an existing target
// Makes creates, renames and deletes inside the folder that holds `path` durable.
bool SyncParentDirectory(const std::string& path);
// Free bytes available to the caller on the volume that holds `path` (or its nearest existing
// ancestor).
bool FreeSpace(const std::string& path, uint64_t* bytes);
// Full path of the running executable.
std::string ExecutablePath();

}  // namespace platform

#endif  // PLATFORM_FILE_H_
