// Which folders of an unpacked client tree become resource packages. A layout is a small text
// file, one package per line, '#' starting a comment:
//
//   package \data\gfx.pak 1          # folder data/gfx, entries deflated
//   package \data\sound.pak 0 1.05   # folder data/sound, stored; first shipped in 1.05
//
// The path is the package file relative to the game directory; its folder stem (the path
// without its four-character extension) names the tree folder it holds. The storage mode is 1
// (entries deflated) or 0 (stored). The optional version is the first client version that has
// the package: one layout then serves every version of a patch, and a package whose version
// lies after a tree's becomes, in a patch, a package that the step creates.
#ifndef TOOLS_LAYOUT_H_
#define TOOLS_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/Status.h"

namespace toolkit {

struct PackageSpec {
  std::string path;      // "\data\gfx.pak"
  std::string folder;    // "\data" (empty for a package at the top)
  std::string fileName;  // "gfx.pak"
  std::string stem;      // "\data\gfx"
  uint8_t flag = 0;      // storage mode: 1 deflated, 0 stored
  std::string since;     // first version with the package; empty for every version
};

class Layout {
 public:
  static Status Parse(std::string_view text, Layout* out);
  static Status Load(const std::string& path, Layout* out);

  const std::vector<PackageSpec>& packages() const { return packages_; }
  // The packages that a client of `version` has, in layout order.
  std::vector<PackageSpec> PackagesAt(std::string_view version) const;

 private:
  std::vector<PackageSpec> packages_;
};

// The position of the package that holds entry `name`, as the installer routes a file: the
// first whose stem is followed in `name` by a backslash (case-sensitive); -1 for a loose file.
int FindPackage(const std::vector<PackageSpec>& packages, std::string_view name);

// Fails when a file name of a tree is also the path of one of `packages` or of its backup
// (".bak" beside it): the client could not hold both.
Status CheckNoClash(const std::vector<std::string>& names,
                    const std::vector<PackageSpec>& packages);

}  // namespace toolkit

#endif  // TOOLS_LAYOUT_H_
