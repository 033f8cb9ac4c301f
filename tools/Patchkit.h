// The patchkit command line: parses a subcommand and its options and runs it. Exit codes: 0
// done, 1 the operation failed (or, for compare, the clients differ), 2 a usage error, with
// the usage on `err`.
#ifndef TOOLS_PATCHKIT_H_
#define TOOLS_PATCHKIT_H_

#include <ostream>
#include <string>
#include <vector>

namespace toolkit {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// `args` excludes the program name.
int RunPatchkit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace toolkit

#endif  // TOOLS_PATCHKIT_H_
