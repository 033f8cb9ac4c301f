// Builds without a window toolkit: the installer always runs its console front end.
#include "platform/DialogView.h"

namespace platform {

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(int, char**) { return nullptr; }

}  // namespace platform
