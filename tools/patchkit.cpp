// patchkit: builds clients and patch installers from unpacked client trees, and inspects them.
#include "tools/Patchkit.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  return toolkit::RunPatchkit(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
}
