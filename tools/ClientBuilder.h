// Builds an installed client from an unpacked tree: the layout's packages of that version
// packed from their folders, every other file copied as a loose file, the client manifest
// "res.pak" naming the packages, and "config.patch" recording the version.
#ifndef TOOLS_CLIENTBUILDER_H_
#define TOOLS_CLIENTBUILDER_H_

#include <string>

#include "payload/ProgramId.h"
#include "tools/ClientTree.h"
#include "tools/Layout.h"
#include "tools/Status.h"

namespace toolkit {

struct ClientOptions {
  std::string version;      // at most 24 characters, as a patch carries it
  std::string packageCode;  // keys the package directories; a patch must carry the same
  ProgramId programId{};    // all zero: none
  int manifestVersion = 3;  // 2 stores the ProgramId plain, 3 masked
};

// `gameDir` must not exist or be empty.
Status BuildClient(const ClientTree& tree, const Layout& layout, const ClientOptions& options,
                   const std::string& gameDir);

// Checks shared by the client and the patch builder.
Status CheckVersionText(const std::string& version);
Status CheckPackageCode(const std::string& code);

}  // namespace toolkit

#endif  // TOOLS_CLIENTBUILDER_H_
