// An icon file (.ico) assembled from square bitmaps, each stored at a chosen colour depth.
//
// Depths 32 (BGRA with straight alpha), 8 and 4 bits per pixel are supported. The palette
// depths map every pixel to the nearest colour of a fixed palette (the 16 standard colours for 4
// bits; a 6x6x6 cube, a grey ramp and the 16 standard colours for 8 bits), because old shells pick
// those images by colour count and expect the usual colours. Transparency is carried by the
// 1-bit AND mask at every depth (alpha below one half is transparent), and additionally by the
// alpha channel at 32 bits.
#ifndef RES_ICON_ICOFILE_H_
#define RES_ICON_ICOFILE_H_

#include <cstdint>
#include <vector>

namespace icon {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A square image, rows top to bottom.
struct Bitmap {
  int size = 0;
  std::vector<Rgba> pixels;  // size * size
};

class IcoFile {
 public:
  // `image.size` must be 1 to 256 and `bits_per_pixel` one of 32, 8, 4; images keep the order
  // in which they were added.
  void Add(const Bitmap& image, int bits_per_pixel);
  std::vector<uint8_t> Encode() const;

  // The palette used at `bits_per_pixel` (8 or 4), as stored: 2^bits entries.
  static std::vector<Rgba> Palette(int bits_per_pixel);

 private:
  struct Entry {
    Bitmap image;
    int bits_per_pixel;
  };
  std::vector<Entry> entries_;
};

}  // namespace icon

#endif  // RES_ICON_ICOFILE_H_
