/*
 * Compares two installed clients. ReadClient loads a folder's version from config.patch, its
 * res.pak manifest, the live entries of each listed package, and every other regular file as a
 * loose path. CompareClients reports the differences as text lines: version, ProgramId, manifest
 * entries, packages, package entries, then loose files. A read failure on either side returns an
 * error instead of a list.
 */
#include "tools/ClientCompare.h"

#include <boost/filesystem.hpp>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "builder/FormatWriters.h"
#include "package/PackageFile.h"
#include "payload/ClientManifest.h"
#include "tools/EntryNames.h"

namespace toolkit {
namespace fs = boost::filesystem;

namespace {

// Packages maps each package's folder-relative name to its entries by name; loose maps other files
// to paths, which are read only when compared.
struct Client {
  std::string version;
  ClientManifest manifest;
  std::map<std::string, std::map<std::string, std::vector<uint8_t>>> packages;
  std::map<std::string, std::string> loose;  // entry name -> path
};

Status ReadPackage(const std::string& path, const std::string& packageCode,
                   std::map<std::string, std::vector<uint8_t>>* entries) {
  PackageFile package;
  const ResultCode result = package.OpenForReading(path, packageCode);
  if (result != kPackageOk) {
    return Status::Error(path + ": cannot be read (result " + std::to_string(result) + ")");
  }
  for (uint32_t i = 0; i < package.entries().size(); ++i) {
    const PackageEntry& entry = package.entries()[i];
    if (entry.retired()) continue;
    std::vector<uint8_t> content;
    if (!package.ReadEntry(i, &content)) {
      package.Close();
      return Status::Error(path + ": entry " + entry.name + " cannot be read");
    }
    (*entries)[entry.name] = std::move(content);  // the later of two same names wins
  }
  package.Close();
  return Status::OK();
}

Status ReadClient(const std::string& dir, const std::string& packageCode, Client* client) {
  std::vector<uint8_t> bytes;
  // config.patch counts only when it is exactly 100 bytes; the version is the text at offset 50,
  // ending at the first zero byte or after 50 bytes, and otherwise stays empty.
  if (ReadWholeFile(dir + "\\config.patch", &bytes) && bytes.size() == 100) {
    const char* field = reinterpret_cast<const char*>(bytes.data() + 50);
    client->version.assign(field, strnlen(field, 50));
  }
  if (!client->manifest.Load(dir + "\\res.pak"))
    return Status::Error(dir + ": no readable res.pak");
  std::set<std::string> packageFiles{"\\res.pak", "\\config.patch"};
  for (const ManifestEntry& entry : client->manifest.entries) {
    const std::string name = std::string(entry.folder) + "\\" + entry.fileName;
    packageFiles.insert(name);
    // For each package, the same path with .bak in place of its last four characters is also kept
    // out of the loose files.
    packageFiles.insert(name.substr(0, name.size() - 4) + ".bak");
    // A listed package missing on disk is not an error; it gets no entry in packages, and the
    // comparison reports it as present on one side only.
    if (!platform::Exists(dir + name)) continue;
    Status status = ReadPackage(dir + name, packageCode, &client->packages[name]);
    if (!status.ok()) return status;
  }
  boost::system::error_code ec;
  fs::recursive_directory_iterator it(dir, ec), end;
  // An error during the walk ends the loop through ec and is reported after it.
  for (; !ec && it != end; it.increment(ec)) {
    if (!fs::is_regular_file(it->path(), ec)) continue;
    const std::string name =
        EntryNameFromRelative(fs::relative(it->path(), dir, ec).generic_string());
    if (packageFiles.count(name) == 0) client->loose[name] = it->path().string();
  }
  if (ec) return Status::Error(dir + ": " + ec.message());
  return Status::OK();
}

// Reports names only in left, names in both whose values same calls unequal, then names only in
// right, each line prefixed by what.
template <typename Map, typename Same>
void CompareMaps(const std::string& what, const Map& left, const Map& right, Same same,
                 std::vector<std::string>* differences) {
  for (const auto& [name, value] : left) {
    auto other = right.find(name);
    if (other == right.end()) {
      differences->push_back(what + name + ": only in the first client");
    } else if (!same(value, other->second)) {
      differences->push_back(what + name + ": differs");
    }
  }
  for (const auto& entry : right) {
    if (left.count(entry.first) == 0) {
      differences->push_back(what + entry.first + ": only in the second client");
    }
  }
}

}  // namespace

Status CompareClients(const std::string& left, const std::string& right,
                      const std::string& packageCode, std::vector<std::string>* differences) {
  differences->clear();
  Client a, b;
  Status status = ReadClient(left, packageCode, &a);
  if (status.ok()) status = ReadClient(right, packageCode, &b);
  if (!status.ok()) return status;

  if (a.version != b.version) {
    differences->push_back("version: " + a.version + " against " + b.version);
  }
  if (a.manifest.programId != b.manifest.programId) differences->push_back("ProgramId differs");
  std::map<std::string, int> flagsA, flagsB;
  for (const ManifestEntry& e : a.manifest.entries) {
    // Only whether the flag is non-zero is compared, so flags 1 and 2 count as equal.
    flagsA[std::string(e.folder) + "\\" + e.fileName] = e.packageFlag != 0;
  }
  for (const ManifestEntry& e : b.manifest.entries) {
    flagsB[std::string(e.folder) + "\\" + e.fileName] = e.packageFlag != 0;
  }
  CompareMaps("manifest package ", flagsA, flagsB, std::equal_to<int>(), differences);
  // Entries are compared one by one below; here only whether each package is there.
  CompareMaps(
      "package ", a.packages, b.packages, [](const auto&, const auto&) { return true; },
      differences);
  for (const auto& [name, entries] : a.packages) {
    auto other = b.packages.find(name);
    if (other == b.packages.end()) continue;
    CompareMaps("entry " + name + ":", entries, other->second,
                std::equal_to<std::vector<uint8_t>>(), differences);
  }
  // Loose files are read only for names both clients have; a file that cannot be read on either
  // side counts as differing.
  CompareMaps(
      "loose file ", a.loose, b.loose,
      [](const std::string& x, const std::string& y) {
        std::vector<uint8_t> bx, by;
        return ReadWholeFile(x, &bx) && ReadWholeFile(y, &by) && bx == by;
      },
      differences);
  return Status::OK();
}

}  // namespace toolkit
