// Builds a patch installer: a copy of the installer executable with a payload appended that
// takes a client from the base tree's version through every later tree's version.
//
// Each step's list comes from comparing consecutive trees (TreeDiff); packages that a step's
// version adds to the layout become the step's new-package records, and the newest client
// manifest travels as "\res.pak.enz" when it names more packages than the base. The content of
// every file that some step writes is stored once, as its newest bytes, under its name +
// ".enz": whichever step a client starts from, the merged plan writes each file's final
// content. Every list record of a file describes that stored content (a pure removal, the
// removed file), so a removal that a later step undoes still carries the right size.
#ifndef TOOLS_PATCHBUILDER_H_
#define TOOLS_PATCHBUILDER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "builder/FormatWriters.h"
#include "payload/ProgramId.h"
#include "tools/Layout.h"
#include "tools/Status.h"

namespace toolkit {

struct PatchStep {
  std::string version;
  std::string tree;
};

struct PatchOptions {
  std::string installer;  // the executable the payload is appended to
  std::string baseTree;
  std::string baseVersion;       // the patch's need version
  std::vector<PatchStep> steps;  // in ascending version order
  Layout layout;
  std::string packageCode;
  ProgramId programId{};
  int kind = 2;  // 1 carries no package code
  ListForm form = ListForm::kLst;
  int listType = 3;  // ".lst" only
  int manifestVersion = 3;
};

struct StepSummary {
  std::string version;
  size_t added = 0, changed = 0, removed = 0, newPackages = 0;
};

struct PatchReport {
  std::vector<StepSummary> steps;
  size_t storedFiles = 0;
  bool newManifest = false;
  std::vector<std::string> warnings;
};

Status BuildPatch(const PatchOptions& options, const std::string& output, PatchReport* report);

}  // namespace toolkit

#endif  // TOOLS_PATCHBUILDER_H_
