/*
 * Builds a patch installer from a base tree and a chain of step trees. All trees are scanned
 * first, each is checked against its own version's layout, and consecutive trees are diffed. Each
 * file that the newest tree holds and any step writes is stored once, compressed under a ".enz"
 * name. Each step then gets a list of operations with sizes and MD5 checksums, ordered so that
 * each package's entries lie together. A new res.pak is added when the package count changes, and
 * the payload is appended to a copy of the installer, which is made executable.
 */
#include "tools/PatchBuilder.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstring>
#include <map>

#include "Packs/PackedBlock.h"
#include "app/ClientVersion.h"
#include "builder/PayloadWriter.h"
#include "payload/Md5.h"
#include "tools/ClientBuilder.h"
#include "tools/ClientTree.h"
#include "tools/EntryNames.h"
#include "tools/TreeDiff.h"

namespace toolkit {
namespace {

// A file's size with the first 32 characters of its MD5 hex text, without a terminator.
struct Described {
  uint64_t size = 0;
  std::array<char, 32> checksum{};
};

Described Describe(const std::vector<uint8_t>& content) {
  Described described;
  char hex[kMd5HexSize];
  // The size cast cannot truncate, because contents come from ClientTree::Read, which refuses
  // files above UINT32_MAX.
  Md5Hex(static_cast<uint32_t>(content.size()), content.data(), hex);
  std::memcpy(described.checksum.data(), hex, described.checksum.size());
  described.size = content.size();
  return described;
}

Status CheckOptions(const PatchOptions& options) {
  // Ranges: kind 1 or 2, list type 1 to 3, manifest version 2 or 3. A package code is allowed only
  // with kind 2.
  if (options.steps.empty()) return Status::Error("a patch needs at least one --step");
  if (options.kind != 1 && options.kind != 2) return Status::Error("the kind is 1 or 2");
  if (options.listType < 1 || options.listType > 3) return Status::Error("the list type is 1 to 3");
  if (options.manifestVersion != 2 && options.manifestVersion != 3) {
    return Status::Error("the manifest version is 2 or 3");
  }
  Status status = CheckPackageCode(options.packageCode);
  if (!status.ok()) return status;
  if (options.kind == 1 && !options.packageCode.empty()) {
    return Status::Error("a kind-1 patch carries no package code; use kind 2");
  }
  // The base version's status is examined at the top of the first iteration. The last step's check
  // is returned at 706.
  status = CheckVersionText(options.baseVersion);
  uint32_t previous = VersionToNumber(options.baseVersion);
  for (const PatchStep& step : options.steps) {
    if (!status.ok()) return status;
    status = CheckVersionText(step.version);
    // Versions must rise strictly: base "1.00" then steps "1.01" and "1.01" fails on the second
    // step.
    if (status.ok() && VersionToNumber(step.version) <= previous) {
      return Status::Error("version " + step.version + " must be newer than the version before it");
    }
    previous = VersionToNumber(step.version);
  }
  return status;
}

// Loose files last, each package's entries together, so that the installer opens every
// package once per step.
void OrderForInstall(const std::vector<PackageSpec>& newest, std::vector<TreeChange>* changes) {
  // Ranks a change by its package's index in the newest layout, with loose files ranked past every
  // package. With two packages, package entries rank 0 or 1 and loose files rank 2. The stable
  // sort keeps the diff's order within each rank.
  auto rank = [&](const TreeChange& change) {
    const int at = FindPackage(newest, change.name);
    return at < 0 ? newest.size() : static_cast<size_t>(at);
  };
  std::stable_sort(changes->begin(), changes->end(),
                   [&](const TreeChange& a, const TreeChange& b) { return rank(a) < rank(b); });
}

std::vector<ManifestEntry> ManifestOf(const std::vector<PackageSpec>& packages) {
  std::vector<ManifestEntry> entries(packages.size());
  for (size_t i = 0; i < packages.size(); ++i) {
    // One manifest entry per package, in layout order.
    MakeManifestEntry(packages[i].fileName, packages[i].folder, packages[i].flag, &entries[i]);
  }
  return entries;
}

}  // namespace

Status BuildPatch(const PatchOptions& options, const std::string& output, PatchReport* report) {
  Status status = CheckOptions(options);
  if (!status.ok()) return status;
  *report = PatchReport();

  std::vector<std::string> versions{options.baseVersion};
  // trees[0] is the base, and trees[i + 1] is the tree of steps[i].
  std::vector<ClientTree> trees(options.steps.size() + 1);
  status = ClientTree::Scan(options.baseTree, &trees[0]);
  for (size_t i = 0; status.ok() && i < options.steps.size(); ++i) {
    versions.push_back(options.steps[i].version);
    status = ClientTree::Scan(options.steps[i].tree, &trees[i + 1]);
  }
  for (size_t i = 0; status.ok() && i < trees.size(); ++i) {
    std::vector<std::string> names;
    for (const auto& entry : trees[i].files()) names.push_back(entry.first);
    // Each tree is checked only against the packages its own version has.
    status = CheckNoClash(names, options.layout.PackagesAt(versions[i]));
  }
  if (!status.ok()) return status;

  const ClientTree& newestTree = trees.back();
  const std::vector<PackageSpec> newest = options.layout.PackagesAt(versions.back());
  std::vector<TreeDiff> diffs(options.steps.size());
  std::map<std::string, Described> stored;  // final content of every file a step writes
  for (size_t i = 0; i < diffs.size(); ++i) {
    // Both versions' layouts are passed, so a package that the step creates is seen by the diff.
    status = DiffTrees(trees[i], options.layout.PackagesAt(versions[i]), trees[i + 1],
                       options.layout.PackagesAt(versions[i + 1]), &diffs[i]);
    if (!status.ok()) return status;
    for (const std::string& name : diffs[i].stranded) {
      report->warnings.push_back(versions[i + 1] + ": the old copy of " + name +
                                 " stays on the client: the file moved into a package");
    }
    for (const TreeChange& change : diffs[i].changes) {
      // operator[] records the name with an empty Described, filled in at 774. The map keeps a
      // file written by several steps once, so only its newest content is stored. Files absent
      // from the newest tree are not stored.
      if (change.op != '-' && newestTree.Find(change.name) != nullptr) stored[change.name];
    }
  }

  PayloadWriter writer;
  writer.SetKind(options.kind);
  writer.SetNeedVersion(options.baseVersion);
  writer.SetPackageCode(options.packageCode);
  std::vector<uint8_t> content;
  // Map order sorts the stored files by name.
  for (auto& [name, described] : stored) {
    status = newestTree.Read(name, &content);
    if (!status.ok()) return status;
    described = Describe(content);
    std::vector<uint8_t> blob = MakeEnzBlob(content.data(), content.size());
    if (blob.empty()) return Status::Error("cannot compress " + name);
    writer.AddFile(name + std::string(kStoredSuffix), std::move(blob));
  }
  report->storedFiles = stored.size();

  std::vector<std::pair<std::string, std::vector<uint8_t>>> lists;
  for (size_t i = 0; i < diffs.size(); ++i) {
    const std::vector<PackageSpec> before = options.layout.PackagesAt(versions[i]);
    StepSummary summary{versions[i + 1]};
    std::vector<NewPackageEntry> packages;
    for (const PackageSpec& spec : options.layout.PackagesAt(versions[i + 1])) {
      // A package is new in this step when its path is absent from the previous version's layout.
      const bool known = std::any_of(before.begin(), before.end(),
                                     [&](const PackageSpec& b) { return b.path == spec.path; });
      if (!known) packages.push_back({spec.fileName, spec.folder, spec.flag});
    }
    summary.newPackages = packages.size();
    // Every step is ordered by the newest layout, even for packages that an earlier version lacks.
    OrderForInstall(newest, &diffs[i].changes);
    std::vector<FileEntry> files;
    for (const TreeChange& change : diffs[i].changes) {
      FileEntry entry{change.name};
      entry.op = change.op;
      // For a stored file, every step's entry describes the newest content, even when this step
      // wrote an older one.
      auto it = stored.find(change.name);
      Described described;
      if (it != stored.end()) {
        described = it->second;
      } else {
        // Removed for good later on: the step's own version of the file.
        status = trees[change.op == '-' ? i : i + 1].Read(change.name, &content);
        if (!status.ok()) return status;
        described = Describe(content);
      }
      entry.size = described.size;
      entry.checksum = described.checksum;
      files.push_back(entry);
      (change.op == '+' ? summary.added : change.op == '*' ? summary.changed : summary.removed)++;
    }
    const bool lst = options.form == ListForm::kLst;
    std::vector<uint8_t> list =
        MakeFileList(options.form, options.listType, options.programId, packages, files);
    if (list.empty()) return Status::Error("cannot write the list of " + versions[i + 1]);
    writer.AddVersion(versions[i + 1]);
    // The list is named after its version, so "1.05" gives "\1.05.lst" or "\1.05.inf".
    writer.AddFile("\\" + versions[i + 1] + (lst ? ".lst" : ".inf"), std::move(list));
    report->steps.push_back(summary);
  }

  // A new manifest is written only when the newest layout's package count differs from the base
  // version's.
  if (newest.size() != options.layout.PackagesAt(options.baseVersion).size()) {
    const std::vector<uint8_t> manifest =
        MakeClientManifest(options.manifestVersion, options.programId, ManifestOf(newest));
    std::vector<uint8_t> blob = MakeEnzBlob(manifest.data(), manifest.size());
    if (manifest.empty() || blob.empty()) return Status::Error("cannot write the new res.pak");
    writer.AddFile("\\res.pak.enz", std::move(blob));
    report->newManifest = true;
  }

  if (!writer.AppendTo(options.installer, output)) {
    return Status::Error("cannot write " + output + " from " + options.installer +
                         " (is the installer readable, and the patch below 4 GiB?)");
  }
  boost::system::error_code ec;
  // add_perms adds execute bits for owner, group and others, keeping the file's other permissions.
  boost::filesystem::permissions(output,
                                 boost::filesystem::add_perms | boost::filesystem::owner_exe |
                                     boost::filesystem::group_exe | boost::filesystem::others_exe,
                                 ec);
  if (ec) return Status::Error(output + ": cannot make it executable: " + ec.message());
  return Status::OK();
}

}  // namespace toolkit
