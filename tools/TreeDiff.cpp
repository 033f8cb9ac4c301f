/*
 * Compares two scanned trees as a sorted merge over their file lists, which must iterate in
 * ascending name order, and records each name as added, removed or changed. A file also counts as
 * changed when the layout moves it between loose and packaged, or between packages. Every file
 * present before whose location moves is also listed as stranded.
 */
#include "tools/TreeDiff.h"

namespace toolkit {
namespace {

// Where a file lives on the client: the path of its package, or empty on disk.
std::string Location(const std::vector<PackageSpec>& packages, const std::string& name) {
  // A negative index means the name is in no package, which maps to the empty string for a loose
  // file.
  const int at = FindPackage(packages, name);
  return at < 0 ? std::string() : packages[at].path;
}

}  // namespace

Status DiffTrees(const ClientTree& before, const std::vector<PackageSpec>& packagesBefore,
                 const ClientTree& after, const std::vector<PackageSpec>& packagesAfter,
                 TreeDiff* diff) {
  TreeDiff result;
  auto old = before.files().begin();
  auto now = after.files().begin();
  // Equal names set both takeOld and takeNow. Otherwise only the smaller side advances.
  while (old != before.files().end() || now != after.files().end()) {
    const bool takeOld =
        now == after.files().end() || (old != before.files().end() && old->first <= now->first);
    const bool takeNow =
        old == before.files().end() || (now != after.files().end() && now->first <= old->first);
    const std::string& name = takeOld ? old->first : now->first;
    if (takeOld) {
      // Checked for every earlier name, even one removed now. drop.wav, loose in 1.04 and under
      // sound.pak's folder in 1.05, is therefore both removed and stranded.
      const bool moved = Location(packagesBefore, name) != Location(packagesAfter, name);
      if (moved) result.stranded.push_back(name);
      if (!takeNow) {
        result.changes.push_back({name, '-'});
      } else {
        bool same = false;
        Status status = SameContent(old->second, now->second, &same);
        // A failed comparison returns here and leaves *diff unchanged.
        if (!status.ok()) return status;
        // A moved file is rewritten even when its bytes are identical, as keep.wav is in 1.05.
        if (!same || moved) result.changes.push_back({name, '*'});
      }
    } else {
      result.changes.push_back({name, '+'});
    }
    if (takeOld) ++old;
    if (takeNow) ++now;
  }
  *diff = std::move(result);
  return Status::OK();
}

}  // namespace toolkit
