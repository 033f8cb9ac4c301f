// Writes the installer's icon file: 48, 32, 24 and 16 pixels square, each at 32, 8 and 4 bits
// per pixel, largest first. Run by the build, so the repository holds no binary icon.
#include <cstdio>

#include "res/icon/IcoFile.h"
#include "res/icon/IconArt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
    return 2;
  }
  icon::IcoFile file;
  for (int size : {48, 32, 24, 16}) {
    const icon::Bitmap image = icon::DrawInstallerIcon(size);
    for (int bits : {32, 8, 4}) file.Add(image, bits);
  }
  const std::vector<uint8_t> bytes = file.Encode();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
