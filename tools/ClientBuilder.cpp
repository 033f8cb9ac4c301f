/*
 * Builds a client folder from a tree. BuildClient checks the version, package code and manifest
 * version, gets that version's packages from the layout, and refuses name clashes and a non-empty
 * target. It then packs each package with BuildPackage, copies the remaining files loose, and
 * writes res.pak and config.patch last. Any failure returns at once and leaves whatever was
 * already written.
 */
#include "tools/ClientBuilder.h"

#include <boost/filesystem.hpp>

#include "builder/FormatWriters.h"
#include "package/PackageFile.h"
#include "payload/PatchPayload.h"
#include "platform/File.h"

namespace toolkit {
namespace fs = boost::filesystem;

namespace {

Status PrepareGameDir(const std::string& gameDir) {
  boost::system::error_code ec;
  // An existing path passes only when it is an empty folder; a file, or a folder with contents, is
  // refused.
  if (fs::exists(gameDir, ec) && !(fs::is_directory(gameDir, ec) && fs::is_empty(gameDir, ec))) {
    return Status::Error(gameDir + ": exists and is not an empty folder");
  }
  if (!platform::CreateDirectories(gameDir)) return Status::Error("cannot create " + gameDir);
  return Status::OK();
}

Status BuildPackage(const ClientTree& tree, const std::vector<PackageSpec>& packages, size_t at,
                    const std::string& packageCode, const std::string& gameDir) {
  const PackageSpec& spec = packages[at];
  const std::string path = gameDir + spec.path;
  if (!platform::CreateDirectories(gameDir + spec.folder)) {
    return Status::Error("cannot create the folder of " + path);
  }
  PackageFile package;
  if (package.Create(path, spec.flag, packageCode) != kPackageOk) {
    return Status::Error("cannot create package " + path);
  }
  std::vector<uint8_t> content;
  for (const auto& [name, file] : tree.files()) {
    // Each tree file goes only to the package FindPackage assigns it, and is stored under its name
    // with the spec's stem prefix removed.
    if (FindPackage(packages, name) != static_cast<int>(at)) continue;
    Status status = tree.Read(name, &content);
    if (!status.ok()) return status;
    if (!package.AddEntry(name.substr(spec.stem.size()), content.data(),
                          static_cast<uint32_t>(content.size()))) {
      return Status::Error("cannot add " + name + " to " + path +
                           " (a package holds less than 2 GiB)");
    }
  }
  if (!package.Close()) return Status::Error("cannot write the directory of " + path);
  return Status::OK();
}

}  // namespace

// The version must be 1 to kVersionFieldSize characters long and begin with a digit: "1.04"
// passes, "v1.04" does not.
Status CheckVersionText(const std::string& version) {
  if (version.empty() || version.size() > kVersionFieldSize || version[0] < '0' ||
      version[0] > '9') {
    return Status::Error("version \"" + version +
                         "\" must start with a digit and have at most 24 characters");
  }
  return Status::OK();
}

Status CheckPackageCode(const std::string& code) {
  if (code.size() > kMaxPackageCode || code.find('\0') != std::string::npos) {
    return Status::Error("the package code holds at most 255 characters and no zero byte");
  }
  return Status::OK();
}

Status BuildClient(const ClientTree& tree, const Layout& layout, const ClientOptions& options,
                   const std::string& gameDir) {
  Status status = CheckVersionText(options.version);
  if (status.ok()) status = CheckPackageCode(options.packageCode);
  if (!status.ok()) return status;
  if (options.manifestVersion != 2 && options.manifestVersion != 3) {
    return Status::Error("the manifest version is 2 or 3");
  }
  const std::vector<PackageSpec> packages = layout.PackagesAt(options.version);
  std::vector<std::string> names;
  for (const auto& entry : tree.files()) names.push_back(entry.first);
  // The checks run before PrepareGameDir, so a refused tree creates no folder.
  status = CheckNoClash(names, packages);
  if (status.ok()) status = PrepareGameDir(gameDir);
  if (!status.ok()) return status;

  // Manifest entries follow the package order, so manifest[i] describes packages[i].
  std::vector<ManifestEntry> manifest(packages.size());
  for (size_t i = 0; i < packages.size(); ++i) {
    if (!MakeManifestEntry(packages[i].fileName, packages[i].folder, packages[i].flag,
                           &manifest[i])) {
      return Status::Error("package path too long: " + packages[i].path);
    }
    status = BuildPackage(tree, packages, i, options.packageCode, gameDir);
    if (!status.ok()) return status;
  }
  std::vector<uint8_t> content;
  for (const auto& [name, file] : tree.files()) {
    // Files claimed by a package were packed above; only the rest are written loose, and their
    // parent folders are created first.
    if (FindPackage(packages, name) >= 0) continue;
    const std::string path = gameDir + name;
    status = tree.Read(name, &content);
    if (!status.ok()) return status;
    if (!platform::CreateDirectories(
            fs::path(platform::ResolvePath(path)).parent_path().string()) ||
        !WriteWholeFile(path, content)) {
      return Status::Error("cannot write " + path);
    }
  }
  // The manifest is written after all packages exist, with one entry per layout package, even a
  // package that received no files.
  if (!WriteClientManifest(gameDir + "\\res.pak", options.manifestVersion, options.programId,
                           manifest)) {
    return Status::Error("cannot write " + gameDir + "/res.pak");
  }
  if (!WriteConfigPatch(gameDir + "\\config.patch", options.version)) {
    return Status::Error("cannot write " + gameDir + "/config.patch");
  }
  return Status::OK();
}

}  // namespace toolkit
