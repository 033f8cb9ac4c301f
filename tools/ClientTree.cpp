/*
 * Scans a client folder into a map from entry name to the file's path and size on disk, refusing
 * any tree that the installer could not reproduce. File contents stay unread until Read or
 * SameContent needs them. Both of those go through ReadTreeFile, which refuses a file whose
 * scanned size exceeds UINT32_MAX. Scan builds its map locally and moves it into `out` only after
 * the whole walk succeeds, so a failed scan leaves `out` as it was.
 */
#include "tools/ClientTree.h"

#include <boost/filesystem.hpp>
#include <set>

#include "builder/FormatWriters.h"
#include "tools/EntryNames.h"

namespace toolkit {
namespace fs = boost::filesystem;

namespace {

// Folds ASCII letters only, so "\Data\A.dds" becomes "\data\a.dds". Bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string FoldCase(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

Status ReadTreeFile(const TreeFile& file, std::vector<uint8_t>* content) {
  // Tests the size recorded at scan time before any read, so a 4294967296-byte file fails without
  // being loaded.
  if (file.size > UINT32_MAX) return Status::Error(file.path + ": larger than 4 GiB");
  if (!ReadWholeFile(file.path, content)) return Status::Error("cannot read " + file.path);
  return Status::OK();
}

}  // namespace

Status ClientTree::Scan(const std::string& root, ClientTree* out) {
  boost::system::error_code ec;
  if (!fs::is_directory(root, ec)) return Status::Error(root + ": not a folder");
  std::map<std::string, TreeFile> files;
  std::set<std::string> folded;
  fs::recursive_directory_iterator it(root, ec), end;
  // Every call below shares `ec`. The loop stops when an increment leaves an error in it, or when
  // file_size sets it and the code breaks.
  for (; !ec && it != end; it.increment(ec)) {
    if (!fs::is_regular_file(it->path(), ec)) continue;
    const std::string relative = fs::relative(it->path(), root, ec).generic_string();
    // A relative path with a backslash in a component comes back empty here, and IsEntryName
    // rejects that empty name.
    const std::string name = EntryNameFromRelative(relative);
    if (!IsEntryName(name)) {
      return Status::Error(it->path().string() + ": the name cannot be carried by a patch");
    }
    if (name == "\\res.pak" || name == "\\config.patch") {
      return Status::Error(it->path().string() + ": reserved for the client's own file");
    }
    // The set holds folded names, so "\a.dds" after "\A.dds" fails the insert and refuses the
    // tree.
    if (!folded.insert(FoldCase(name)).second) {
      return Status::Error(it->path().string() + ": another file differs only in letter case");
    }
    const uint64_t size = fs::file_size(it->path(), ec);
    if (ec) break;
    files[name] = TreeFile{it->path().string(), size};
  }
  if (ec) return Status::Error(root + ": " + ec.message());
  out->files_ = std::move(files);
  return Status::OK();
}

const TreeFile* ClientTree::Find(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

Status ClientTree::Read(const std::string& name, std::vector<uint8_t>* content) const {
  const TreeFile* file = Find(name);
  if (file == nullptr) return Status::Error(name + ": not in the tree");
  return ReadTreeFile(*file, content);
}

Status SameContent(const TreeFile& a, const TreeFile& b, bool* same) {
  *same = false;
  // Sizes from the scan settle a mismatch without reading either file. Only equal sizes lead to a
  // byte comparison, with both files held in memory at once.
  if (a.size != b.size) return Status::OK();
  std::vector<uint8_t> left, right;
  Status status = ReadTreeFile(a, &left);
  // The right file is read only if the left one was read.
  if (status.ok()) status = ReadTreeFile(b, &right);
  if (status.ok()) *same = left == right;
  return status;
}

}  // namespace toolkit
