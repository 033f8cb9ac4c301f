/*
 * Serialises square RGBA bitmaps as an .ico file. Add keeps each bitmap with its depth, in order.
 * Encode turns each entry into a header, palette, colour rows and AND mask through EncodeImage,
 * then writes the 6-byte file header, one 16-byte directory entry per image, and the image blocks
 * back to back. Palette builds the fixed palettes that Nearest maps pixels into, and Put16 and
 * Put32 write every field little-endian.
 */
#include "res/icon/IcoFile.h"

#include <cassert>
#include <cstddef>

namespace icon {
namespace {

// Both palettes begin with these 16 colours, and index 0 is black, which EncodeImage relies on for
// masked pixels.
constexpr Rgba kStandard16[16] = {
    {0, 0, 0, 255},       {128, 0, 0, 255},   {0, 128, 0, 255},   {128, 128, 0, 255},
    {0, 0, 128, 255},     {128, 0, 128, 255}, {0, 128, 128, 255}, {192, 192, 192, 255},
    {128, 128, 128, 255}, {255, 0, 0, 255},   {0, 255, 0, 255},   {255, 255, 0, 255},
    {0, 0, 255, 255},     {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255},
};

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Bytes per row, padded to a multiple of 4: a 5-pixel row at 32 bits is (160+31)/32*4 = 20 bytes,
// and its 1-bit mask row is (5+31)/32*4 = 4 bytes.
size_t RowBytes(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// Picks the entry with the smallest weighted squared distance and ignores alpha; on a tie the
// lower index stays, because only a strictly smaller distance replaces the best.
int Nearest(const std::vector<Rgba>& palette, Rgba c) {
  int best = 0;
  long best_distance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    long dr = long{c.r} - palette[i].r, dg = long{c.g} - palette[i].g,
         db = long{c.b} - palette[i].b;
    // Weighted roughly by the eye's sensitivity, so that greens and greys stay faithful.
    long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (best_distance < 0 || d < best_distance) {
      best = static_cast<int>(i);
      best_distance = d;
    }
  }
  return best;
}

bool Transparent(Rgba c) { return c.a < 128; }

// The BITMAPINFOHEADER, palette, colour bits and AND mask of one image.
std::vector<uint8_t> EncodeImage(const Bitmap& image, int bits) {
  const int n = image.size;
  std::vector<Rgba> palette = bits == 32 ? std::vector<Rgba>{} : IcoFile::Palette(bits);
  const size_t xor_row = RowBytes(n, bits), and_row = RowBytes(n, 1);
  std::vector<uint8_t> out;
  Put32(&out, 40);
  Put32(&out, static_cast<uint32_t>(n));
  Put32(&out, static_cast<uint32_t>(2 * n));  // colour bits and mask stacked
  Put16(&out, 1);
  Put16(&out, static_cast<uint32_t>(bits));
  Put32(&out, 0);
  Put32(&out, static_cast<uint32_t>((xor_row + and_row) * n));
  Put32(&out, 0);
  Put32(&out, 0);
  Put32(&out, 0);
  Put32(&out, 0);
  for (const Rgba& c : palette) {
    out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  for (int y = n - 1; y >= 0; --y) {  // bottom-up
    std::vector<uint8_t> row(xor_row, 0);
    for (int x = 0; x < n; ++x) {
      const Rgba c = image.pixels[static_cast<size_t>(y) * n + x];
      if (bits == 32) {
        row[4 * x] = c.b;
        row[4 * x + 1] = c.g;
        row[4 * x + 2] = c.r;
        row[4 * x + 3] = c.a;
        continue;
      }
      // Masked pixels must be black so that the screen shows through unchanged.
      const int index = Transparent(c) ? 0 : Nearest(palette, c);
      if (bits == 8) {
        row[x] = static_cast<uint8_t>(index);
      } else {
        // At 4 bits two pixels share a byte, with the even column in the high nibble: columns 0
        // and 1 with indices 9 and 12 give 0x9C.
        row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // The AND mask follows, also bottom-up, with the leftmost pixel in each byte's top bit; a set
  // bit marks a transparent pixel.
  for (int y = n - 1; y >= 0; --y) {
    std::vector<uint8_t> row(and_row, 0);
    for (int x = 0; x < n; ++x) {
      if (Transparent(image.pixels[static_cast<size_t>(y) * n + x])) {
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

std::vector<Rgba> IcoFile::Palette(int bits_per_pixel) {
  std::vector<Rgba> palette(kStandard16, kStandard16 + 16);
  if (bits_per_pixel == 4) return palette;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        palette.push_back({static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                           static_cast<uint8_t>(51 * b), 255});
      }
    }
  }
  // After the 16 standard colours and 216 cube colours, 24 greys fill the palette to 256: i from 1
  // to 24 gives 10, 20, and so on up to 244, since i*255/25 rounds down.
  for (int i = 1; palette.size() < 256; ++i) {  // greys between the cube's steps
    const auto v = static_cast<uint8_t>(i * 255 / 25);
    palette.push_back({v, v, v, 255});
  }
  return palette;
}

void IcoFile::Add(const Bitmap& image, int bits_per_pixel) {
  assert(image.size >= 1 && image.size <= 256);
  assert(image.pixels.size() == static_cast<size_t>(image.size) * image.size);
  assert(bits_per_pixel == 32 || bits_per_pixel == 8 || bits_per_pixel == 4);
  entries_.push_back({image, bits_per_pixel});
}

std::vector<uint8_t> IcoFile::Encode() const {
  std::vector<std::vector<uint8_t>> images;
  for (const Entry& e : entries_) images.push_back(EncodeImage(e.image, e.bits_per_pixel));
  std::vector<uint8_t> out;
  Put16(&out, 0);
  Put16(&out, 1);  // an icon, not a cursor
  Put16(&out, static_cast<uint32_t>(entries_.size()));
  // Image blocks start after the 6-byte header and 16 directory bytes per image; with three images
  // the first block is at 54.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // A size of 256 does not fit in a byte, so the directory stores it as 0.
    out.push_back(static_cast<uint8_t>(e.image.size == 256 ? 0 : e.image.size));
    out.push_back(static_cast<uint8_t>(e.image.size == 256 ? 0 : e.image.size));
    out.push_back(static_cast<uint8_t>(e.bits_per_pixel == 4 ? 16 : 0));
    out.push_back(0);
    Put16(&out, 1);
    Put16(&out, static_cast<uint32_t>(e.bits_per_pixel));
    Put32(&out, static_cast<uint32_t>(images[i].size()));
    Put32(&out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace icon
