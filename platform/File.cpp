#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/FaultSeam.h"

namespace platform {
namespace {

namespace seam = fault::internal;

// Asks the fault seam about one mutating call; true means the call may go ahead.
inline bool MayMutate(bool is_write = false) {
  if (!seam::g_active) return true;
  return seam::Mutation(is_write) == seam::Verdict::kGo;
}

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

int RetryOpen(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseFd(int fd) {
  // Retrying close after EINTR may close a descriptor another open has just been given.
  ::close(fd);
}

// ASCII letters fold; a byte of 0x81 or more starts a double-byte character whose trail byte may
// look like a letter, so the trail byte must match exactly (UTF-8 continuation bytes are all
// 0x80 or more and compare exactly anyway).
bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;;) {
    const unsigned char x = static_cast<unsigned char>(*a++);
    const unsigned char y = static_cast<unsigned char>(*b++);
    if (x != y) {
      if (x >= 0x80 || y >= 0x80) return false;
      const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
      if (lower(x) != lower(y)) return false;
    }
    if (x == 0) return true;
    if (x >= 0x81) {
      if (*a != *b) return false;
      if (*a == 0) return true;
      ++a, ++b;
    }
  }
}

// The entry of `dir` whose name equals `name` but for letter case; the least such name when
// several differ only in case, so that the choice does not depend on the directory order.
bool FindFolded(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (const dirent* e = ::readdir(d)) {
    if (!SameNameIgnoringCase(e->d_name, name.c_str())) continue;
    if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  ::closedir(d);
  return any;
}

std::string Join(bool absolute, const std::vector<std::string>& parts, size_t count) {
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (out.empty()) out = ".";
  return out;
}

bool ReadOnlyBits(const struct stat& st) { return (st.st_mode & 0222) == 0; }

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string posix = path;
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  // The common case: the name is right as given. One stat, no directory scan.
  if (posix.empty() || Present(posix)) return posix;

  const bool absolute = posix[0] == '/';
  std::vector<std::string> parts;
  for (size_t start = 0; start <= posix.size();) {
    size_t end = posix.find('/', start);
    if (end == std::string::npos) end = posix.size();
    if (end > start) parts.push_back(posix.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return posix;

  // The deepest prefix that exists as given; everything above it needs no folding.
  size_t known = parts.size() - 1;
  while (known > 0 && !Present(Join(absolute, parts, known))) --known;

  for (size_t i = known; i < parts.size(); ++i) {
    std::string found;
    if (!FindFolded(Join(absolute, parts, i), parts[i], &found)) break;  // new from here on
    parts[i] = found;
  }
  return Join(absolute, parts, parts.size());
}

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    writable_ = other.writable_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File File::Open(const std::string& path, Access access, Share share, Disposition disposition) {
  const bool create = disposition == Disposition::kCreateAlways;
  const bool writes = access != Access::kRead;
  if ((writes || create) && !MayMutate()) return File();

  const std::string resolved = ResolvePath(path);
  if (resolved.empty()) return File();
  // Truncation needs a writable descriptor even when the caller only reads.
  const int mode = access == Access::kRead    ? (create ? O_RDWR : O_RDONLY)
                   : access == Access::kWrite ? O_WRONLY
                                              : O_RDWR;
  const int flags = mode | O_CLOEXEC | O_NOCTTY;

  int fd = -1;
  bool created = false;
  if (create) {
    // O_EXCL tells a new file from an existing one, which must first pass the read-only test
    // and the lock before it may be truncated. Retried in case the file comes or goes between.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      fd = RetryOpen(resolved.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        created = true;
        break;
      }
      if (errno != EEXIST) return File();
      fd = RetryOpen(resolved.c_str(), flags);
      if (fd < 0 && errno != ENOENT) return File();
    }
    if (fd < 0) return File();
  } else {
    fd = RetryOpen(resolved.c_str(), flags);
    if (fd < 0) return File();
  }

  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
      (!created && (writes || create) && ReadOnlyBits(st))) {
    CloseFd(fd);
    return File();
  }
  // Windows semantics for our two share modes: only read-only opens that share reading can
  // coexist; anything that may change the file excludes every other open.
  const bool shared = share == Share::kRead && !writes && !create;
  int locked;
  do locked = ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    CloseFd(fd);
    return File();
  }

  if (seam::g_active) {
    if (created) seam::NoteCreated(resolved);
    if (create && !created && st.st_size != 0) seam::BeforeDataChange(fd);
  }
  if (create && !created && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    CloseFd(fd);
    return File();
  }
  return File(fd, resolved, writes);
}

bool File::Read(void* buffer, uint32_t count, uint32_t* done) {
  uint32_t total = 0;
  bool ok = fd_ >= 0;
  while (ok && total < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + total, count - total);
    if (n > 0) {
      total += static_cast<uint32_t>(n);
    } else if (n == 0) {
      break;  // end of file: a short count, not a failure
    } else if (errno != EINTR) {
      ok = false;
    }
  }
  if (done != nullptr) *done = total;
  return ok;
}

bool File::Write(const void* buffer, uint32_t count, uint32_t* done) {
  if (done != nullptr) *done = 0;
  if (fd_ < 0 || !writable_) return false;
  if (seam::g_active) {
    const seam::Verdict verdict = seam::Mutation(true);
    if (verdict == seam::Verdict::kFail) return false;
    if (verdict == seam::Verdict::kShort) count /= 2;
    seam::BeforeDataChange(fd_);
  }
  uint32_t total = 0;
  while (total < count) {
    const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + total, count - total);
    if (n > 0) {
      total += static_cast<uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (done != nullptr) *done = total;
      return false;
    }
  }
  if (done != nullptr) *done = total;
  return true;
}

bool File::Seek(uint64_t position) {
  if (fd_ < 0 || position > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool File::Tell(uint64_t* position) const {
  if (fd_ < 0) return false;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

bool File::Size(uint64_t* size) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::Truncate() {
  if (fd_ < 0 || !writable_) return false;
  if (!MayMutate()) return false;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return false;
  if (seam::g_active) seam::BeforeDataChange(fd_);
  return ::ftruncate(fd_, at) == 0;
}

bool File::Flush() {
  if (fd_ < 0) return false;
  if (!MayMutate()) return false;
  if (::fsync(fd_) != 0) return false;
  if (seam::g_active) seam::NoteFlushed(fd_);
  return true;
}

void File::Close() {
  if (fd_ >= 0) CloseFd(fd_);
  fd_ = -1;
}

bool Exists(const std::string& path) {
  boost::system::error_code ec;
  return boost::filesystem::exists(boost::filesystem::status(ResolvePath(path), ec));
}

bool IsDirectory(const std::string& path) {
  boost::system::error_code ec;
  return boost::filesystem::is_directory(boost::filesystem::status(ResolvePath(path), ec));
}

bool CreateDirectories(const std::string& path) {
  if (!MayMutate()) return false;
  const std::string resolved = ResolvePath(path);
  if (resolved.empty()) return false;
  // The folders this call will create, outermost first, for the power-loss journal.
  std::vector<std::string> missing;
  if (seam::g_active && seam::Journaling()) {
    for (std::string p = resolved; !Present(p); p = seam::ParentDirectory(p)) {
      missing.insert(missing.begin(), p);
      if (p == "." || p == "/") break;
    }
  }
  boost::system::error_code ec;
  boost::filesystem::create_directories(resolved, ec);
  for (const std::string& p : missing) {
    if (Present(p)) seam::NoteCreated(p);
  }
  return boost::filesystem::is_directory(boost::filesystem::status(resolved, ec));
}

bool DeleteFile(const std::string& path) {
  if (!MayMutate()) return false;
  const std::string resolved = ResolvePath(path);
  seam::Image image;
  if (seam::g_active && seam::Journaling()) image = seam::Capture(resolved);
  if (resolved.empty() || ::unlink(resolved.c_str()) != 0) return false;
  if (seam::g_active) seam::NoteDeleted(resolved, std::move(image));
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (!MayMutate()) return false;
  const std::string source = ResolvePath(from);
  const std::string target = ResolvePath(to);
  seam::Image replaced;
  if (seam::g_active && seam::Journaling()) replaced = seam::Capture(target);
  if (source.empty() || target.empty() || ::rename(source.c_str(), target.c_str()) != 0) {
    return false;
  }
  if (seam::g_active) seam::NoteRenamed(source, target, std::move(replaced));
  return true;
}

bool SyncParentDirectory(const std::string& path) {
  if (!MayMutate()) return false;
  const std::string dir = seam::ParentDirectory(ResolvePath(path));
  const int fd = RetryOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  if (ok && seam::g_active) seam::NoteDirSynced(fd);
  CloseFd(fd);
  return ok;
}

bool FreeSpace(const std::string& path, uint64_t* bytes) {
  if (seam::g_active && seam::DiskFull()) {
    *bytes = 0;
    return true;
  }
  std::string p = ResolvePath(path);
  if (p.empty()) p = ".";
  for (;;) {
    struct statvfs vfs;
    if (::statvfs(p.c_str(), &vfs) == 0) {
      *bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const std::string parent = seam::ParentDirectory(p);
    if (parent == p) return false;
    p = parent;
  }
}

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
