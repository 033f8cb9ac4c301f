#include "platform/FaultInjection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/FaultSeam.h"

namespace platform::fault {
namespace internal {

bool g_active = false;

namespace {

struct NodeId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const NodeId&) const = default;
};

NodeId IdOf(const struct stat& st) { return NodeId{st.st_dev, st.st_ino}; }

// The durable bytes of a file changed since its last flush. `fd` is a private open of the same
// file, kept so that Restart can write them back wherever the file has been renamed to; it is a
// fresh open, not a dup, so it holds none of the caller's share lock.
struct DataSnapshot {
  int fd = -1;
  std::string bytes;
};

enum class OpKind { kCreate, kRename, kDelete };

// A directory change not yet made durable; `unsynced` lists the folders whose sync it awaits.
struct DirOp {
  OpKind kind;
  std::string path;  // created, deleted, or the rename's source
  std::string to;    // the rename's target
  Image image;       // what a delete removed or a rename replaced
  std::vector<NodeId> unsynced;
};

struct State {
  FaultPlan plan;
  uint64_t calls = 0;
  bool crashed = false;
  std::map<NodeId, DataSnapshot> data;
  std::vector<DirOp> ops;

  bool PowerLoss() const { return plan.fault == Fault::kCrash && plan.power_loss; }
};

State& S() {
  static State state;
  return state;
}

bool ReadAll(int fd, std::string* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  out->assign(static_cast<size_t>(st.st_size), '\0');
  size_t total = 0;
  while (total < out->size()) {
    const ssize_t n = ::pread(fd, out->data() + total, out->size() - total, total);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  out->resize(total);
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + total, bytes.size() - total, total);
    if (n <= 0) return false;
    total += static_cast<size_t>(n);
  }
  return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

bool ParentId(const std::string& path, NodeId* id) {
  struct stat st;
  if (::stat(ParentDirectory(path).c_str(), &st) != 0) return false;
  *id = IdOf(st);
  return true;
}

void Record(DirOp op, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    NodeId id;
    if (ParentId(p, &id) &&
        std::find(op.unsynced.begin(), op.unsynced.end(), id) == op.unsynced.end()) {
      op.unsynced.push_back(id);
    }
  }
  S().ops.push_back(std::move(op));
}

void Put(const std::string& path, const Image& image) {
  if (!image.present) return;
  if (image.is_dir) {
    ::mkdir(path.c_str(), image.mode);
    return;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteAll(fd, image.bytes);
  ::fchmod(fd, image.mode);
  ::close(fd);
}

void Remove(const std::string& path) {
  boost::system::error_code ec;
  boost::filesystem::remove_all(path, ec);  // a lost folder takes everything under it along
}

void Undo(const DirOp& op) {
  switch (op.kind) {
    case OpKind::kCreate:
      Remove(op.path);
      break;
    case OpKind::kRename:
      ::rename(op.to.c_str(), op.path.c_str());
      Put(op.to, op.image);
      break;
    case OpKind::kDelete:
      Put(op.path, op.image);
      break;
  }
}

// Forgets the journal and the plan without touching the disk.
void Reset() {
  State& s = S();
  for (auto& [id, snapshot] : s.data) {
    if (snapshot.fd >= 0) ::close(snapshot.fd);
  }
  s.data.clear();
  s.ops.clear();
  s.crashed = false;
  s.plan = FaultPlan();
  g_active = false;
}

}  // namespace

std::string ParentDirectory(const std::string& posix_path) {
  std::string p = posix_path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  p.resize(slash);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

Verdict Mutation(bool is_write) {
  State& s = S();
  const uint64_t call = ++s.calls;
  if (s.crashed) return Verdict::kFail;
  const uint64_t at = s.plan.at_call;
  if (at == 0) return Verdict::kGo;
  switch (s.plan.fault) {
    case Fault::kNone:
      return Verdict::kGo;
    case Fault::kFail:
      return call == at ? Verdict::kFail : Verdict::kGo;
    case Fault::kShort:
      if (call != at) return Verdict::kGo;
      return is_write ? Verdict::kShort : Verdict::kFail;
    case Fault::kDiskFull:
      return call >= at && is_write ? Verdict::kFail : Verdict::kGo;
    case Fault::kCrash:
      if (call < at) return Verdict::kGo;
      s.crashed = true;
      return Verdict::kFail;
  }
  return Verdict::kGo;
}

bool DiskFull() {
  const State& s = S();
  return s.plan.fault == Fault::kDiskFull && s.plan.at_call != 0 && s.calls + 1 >= s.plan.at_call;
}

bool Journaling() { return S().PowerLoss() && !S().crashed; }

Image Capture(const std::string& path) {
  Image image;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return image;
  image.present = true;
  image.is_dir = S_ISDIR(st.st_mode);
  image.mode = st.st_mode & 07777;
  if (image.is_dir) return image;
  // A file changed since its last flush is durably what its snapshot holds, not what it holds.
  const auto it = S().data.find(IdOf(st));
  if (it != S().data.end()) {
    image.bytes = it->second.bytes;
    return image;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ReadAll(fd, &image.bytes);
    ::close(fd);
  }
  return image;
}

void BeforeDataChange(int fd) {
  if (!Journaling()) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S().data.count(IdOf(st)) != 0) return;
  DataSnapshot snapshot;
  snapshot.fd = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
  if (snapshot.fd >= 0) ReadAll(snapshot.fd, &snapshot.bytes);
  S().data.emplace(IdOf(st), std::move(snapshot));
}

void NoteFlushed(int fd) {
  if (!Journaling()) return;
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  const auto it = S().data.find(IdOf(st));
  if (it == S().data.end()) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  S().data.erase(it);
}

void NoteCreated(const std::string& path) {
  if (Journaling()) Record(DirOp{OpKind::kCreate, path, {}, {}, {}}, {path});
}

void NoteRenamed(const std::string& from, const std::string& to, Image replaced) {
  if (Journaling()) Record(DirOp{OpKind::kRename, from, to, std::move(replaced), {}}, {from, to});
}

void NoteDeleted(const std::string& path, Image image) {
  if (Journaling()) Record(DirOp{OpKind::kDelete, path, {}, std::move(image), {}}, {path});
}

void NoteDirSynced(int dir_fd) {
  if (!Journaling()) return;
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return;
  const NodeId id = IdOf(st);
  std::vector<DirOp>& ops = S().ops;
  for (DirOp& op : ops) std::erase(op.unsynced, id);
  std::erase_if(ops, [](const DirOp& op) { return op.unsynced.empty(); });
}

}  // namespace internal

void Arm(const FaultPlan& plan) {
  internal::Reset();
  internal::S().plan = plan;
  internal::S().calls = 0;
  internal::g_active = true;
}

void Restart() {
  internal::State& s = internal::S();
  if (s.PowerLoss() && s.crashed) {
    // Contents first, while every snapshot's descriptor still reaches its file; then the folder
    // changes, newest first, so that each undo finds the disk as its operation left it.
    for (auto& [id, snapshot] : s.data) {
      if (snapshot.fd >= 0) internal::WriteAll(snapshot.fd, snapshot.bytes);
    }
    for (auto op = s.ops.rbegin(); op != s.ops.rend(); ++op) internal::Undo(*op);
  }
  internal::Reset();
}

uint64_t MutatingCalls() { return internal::S().calls; }

bool Crashed() { return internal::S().crashed; }

void CrashNow() {
  if (internal::g_active && internal::S().plan.fault == Fault::kCrash) internal::S().crashed = true;
}

}  // namespace platform::fault
