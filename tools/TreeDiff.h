// What one version step changes: the difference between two consecutive client trees, each
// with the packages its version has. A file is new ('+') when only the later tree has it,
// removed ('-') when only the earlier one does, and changed ('*') when its bytes differ or when
// it moves between a package and the disk (a package that the later version adds takes over
// files of its folder).
//
// A moved file leaves its old copy behind: a step lists each name once, and the installer
// routes that name by the newest manifest only. Such names are reported as stranded.
#ifndef TOOLS_TREEDIFF_H_
#define TOOLS_TREEDIFF_H_

#include <string>
#include <vector>

#include "tools/ClientTree.h"
#include "tools/Layout.h"
#include "tools/Status.h"

namespace toolkit {

struct TreeChange {
  std::string name;
  char op = 0;  // '+', '*' or '-'
};

struct TreeDiff {
  std::vector<TreeChange> changes;    // in name order
  std::vector<std::string> stranded;  // old copies the installer cannot remove
};

Status DiffTrees(const ClientTree& before, const std::vector<PackageSpec>& packagesBefore,
                 const ClientTree& after, const std::vector<PackageSpec>& packagesAfter,
                 TreeDiff* diff);

}  // namespace toolkit

#endif  // TOOLS_TREEDIFF_H_
