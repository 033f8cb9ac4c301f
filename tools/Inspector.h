// Human-readable reports of an installed client and of a patch installer, for release
// engineers checking what they built or what an install did.
#ifndef TOOLS_INSPECTOR_H_
#define TOOLS_INSPECTOR_H_

#include <ostream>
#include <string>

#include "tools/Status.h"

namespace toolkit {

// The client version (config.patch), the manifest (version, ProgramId, packages) and every
// package's header and entries. A package that cannot be read is reported in the text; the
// status fails only when the folder holds no readable manifest.
Status InspectClient(const std::string& gameDir, const std::string& packageCode, std::ostream& out);

// The payload's kind, need version, versions, package code and stored files, and what each
// version's list creates, adds, changes and removes.
Status InspectPatch(const std::string& installer, std::ostream& out);

}  // namespace toolkit

#endif  // TOOLS_INSPECTOR_H_
