// Compares two installed clients by what the game sees: the version, the manifest's packages
// and ProgramId, each package's live entries by name and content, and the loose files by
// bytes. Package files themselves are not compared byte for byte: an updated package keeps
// dead space that a freshly built one does not have.
#ifndef TOOLS_CLIENTCOMPARE_H_
#define TOOLS_CLIENTCOMPARE_H_

#include <string>
#include <vector>

#include "tools/Status.h"

namespace toolkit {

// Fills `differences` with one line per difference (empty when the clients match). Fails
// only when a client cannot be read at all.
Status CompareClients(const std::string& left, const std::string& right,
                      const std::string& packageCode, std::vector<std::string>* differences);

}  // namespace toolkit

#endif  // TOOLS_CLIENTCOMPARE_H_
