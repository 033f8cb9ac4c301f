// An unpacked client tree: every regular file below a root folder, by entry name
// ("\data\gfx\a.dds"), in byte order of the names. Contents stay on disk until read.
#ifndef TOOLS_CLIENTTREE_H_
#define TOOLS_CLIENTTREE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/Status.h"

namespace toolkit {

struct TreeFile {
  std::string path;  // on this machine
  uint64_t size = 0;
};

class ClientTree {
 public:
  // Fails on a missing root, a name the stored formats cannot carry, two names that differ
  // only in ASCII letter case (the installer's lookups fold it), and the installer's own
  // files at the top (res.pak, config.patch), which the toolkit writes itself.
  static Status Scan(const std::string& root, ClientTree* out);

  const std::map<std::string, TreeFile>& files() const { return files_; }
  const TreeFile* Find(const std::string& name) const;
  // Reads the content of entry `name`.
  Status Read(const std::string& name, std::vector<uint8_t>* content) const;

 private:
  std::map<std::string, TreeFile> files_;
};

// True when both files hold the same bytes.
Status SameContent(const TreeFile& a, const TreeFile& b, bool* same);

}  // namespace toolkit

#endif  // TOOLS_CLIENTTREE_H_
