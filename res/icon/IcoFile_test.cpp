/*
 * Tests IcoFile by reading its output back by hand. Le reads little-endian fields, and DecodePixel
 * follows a directory entry to one pixel's colour and mask, the way a shell would. The tests check
 * the directory and header fields, pixel round trips at each depth, the palettes, and the drawn
 * icon's transparent corners and white shaft.
 */
#include "res/icon/IcoFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "res/icon/IconArt.h"

namespace icon {
namespace {

// Builds the value from the highest byte down; at() throws on a read past the end, so a short file
// fails the test instead of reading stray memory.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

// Reads back one pixel of image `index` the way a shell would: colour bits, palette, AND mask.
struct Decoded {
  Rgba colour;
  bool masked;
};

Decoded DecodePixel(const std::vector<uint8_t>& file, int index, int x, int y) {
  const size_t entry = 6 + 16 * static_cast<size_t>(index);
  const int n = file.at(entry) == 0 ? 256 : file.at(entry);
  const int bits = static_cast<int>(Le(file, entry + 6, 2));
  const size_t header = Le(file, entry + 12, 4);
  const size_t palette = header + 40;
  // Colour rows start after the 40-byte header and a palette of 4 bytes per colour, 4 << bits: 64
  // bytes at 4 bits, 1024 at 8, none at 32.
  const size_t colours = palette + (bits == 32 ? 0 : (size_t{4} << bits));
  const size_t xor_row = ((static_cast<size_t>(n) * bits + 31) / 32) * 4;
  const size_t and_row = ((static_cast<size_t>(n) + 31) / 32) * 4;
  // Rows are stored bottom-up, so top-down row y is stored as row n-1-y.
  const size_t row = static_cast<size_t>(n - 1 - y);
  Decoded d{};
  // The mask begins after all n colour rows.
  const size_t mask = colours + xor_row * n + and_row * row;
  d.masked = (file.at(mask + x / 8) & (0x80 >> (x % 8))) != 0;
  const size_t at = colours + xor_row * row;
  if (bits == 32) {
    d.colour = {file.at(at + 4 * x + 2), file.at(at + 4 * x + 1), file.at(at + 4 * x),
                file.at(at + 4 * x + 3)};
    return d;
  }
  // At 4 bits an even column reads the high nibble.
  int i = bits == 8 ? file.at(at + x) : (file.at(at + x / 2) >> (x % 2 == 0 ? 4 : 0)) & 0xF;
  const size_t p = palette + 4 * static_cast<size_t>(i);
  d.colour = {file.at(p + 2), file.at(p + 1), file.at(p), 255};
  return d;
}

TEST(IcoFileTest, DirectoryAndHeadersDescribeEachImage) {
  // Odd sizes make every row of colour bits and mask need padding.
  Bitmap a{5, std::vector<Rgba>(25, Rgba{10, 20, 30, 255})};
  Bitmap b{3, std::vector<Rgba>(9, Rgba{10, 20, 30, 255})};
  IcoFile ico;
  ico.Add(a, 32);
  ico.Add(a, 8);
  ico.Add(b, 4);
  const std::vector<uint8_t> f = ico.Encode();
  ASSERT_EQ(Le(f, 0, 2), 0u);
  ASSERT_EQ(Le(f, 2, 2), 1u);
  ASSERT_EQ(Le(f, 4, 2), 3u);
  // A 5-pixel row takes 20 bytes at 32 bits and 8 bytes at 8 bits, a 3-pixel 4-bit row takes 4
  // bytes, and every mask row pads to 4 bytes.
  struct Want {
    int size, bits, colour_count;
    size_t bytes;  // header + palette + colour rows + mask rows
  } want[] = {{5, 32, 0, 40 + 20 * 5 + 4 * 5},
              {5, 8, 0, 40 + 1024 + 8 * 5 + 4 * 5},
              {3, 4, 16, 40 + 64 + 4 * 3 + 4 * 3}};
  // The first image block follows the 6-byte header and three 16-byte entries, at 54.
  size_t offset = 6 + 16 * 3;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const size_t e = 6 + 16 * static_cast<size_t>(i);
    EXPECT_EQ(f[e], want[i].size);
    EXPECT_EQ(f[e + 1], want[i].size);
    EXPECT_EQ(f[e + 2], want[i].colour_count);
    EXPECT_EQ(Le(f, e + 4, 2), 1u);  // planes
    EXPECT_EQ(Le(f, e + 6, 2), static_cast<uint32_t>(want[i].bits));
    EXPECT_EQ(Le(f, e + 8, 4), want[i].bytes);
    EXPECT_EQ(Le(f, e + 12, 4), offset);
    EXPECT_EQ(Le(f, offset, 4), 40u);
    EXPECT_EQ(Le(f, offset + 4, 4), static_cast<uint32_t>(want[i].size));
    EXPECT_EQ(Le(f, offset + 8, 4), static_cast<uint32_t>(2 * want[i].size));
    EXPECT_EQ(Le(f, offset + 14, 2), static_cast<uint32_t>(want[i].bits));
    offset += want[i].bytes;
  }
  EXPECT_EQ(f.size(), offset);
}

TEST(IcoFileTest, PixelsSurviveAtEveryDepth) {
  const Rgba red{255, 0, 0, 255}, clear{200, 100, 50, 0}, blue{40, 110, 200, 255};
  Bitmap image{4, std::vector<Rgba>(16, red)};
  image.pixels[0] = clear;         // top left
  image.pixels[4 * 3 + 2] = blue;  // bottom row, third column
  for (int bits : {32, 8, 4}) {
    SCOPED_TRACE(bits);
    IcoFile ico;
    ico.Add(image, bits);
    const std::vector<uint8_t> f = ico.Encode();
    // The corner has alpha 0, so it must be masked, and at palette depths it must also be black.
    const Decoded corner = DecodePixel(f, 0, 0, 0);
    EXPECT_TRUE(corner.masked);
    if (bits != 32) {
      EXPECT_EQ(corner.colour.r + corner.colour.g + corner.colour.b, 0);
    }
    const Decoded r = DecodePixel(f, 0, 1, 0);
    EXPECT_FALSE(r.masked);
    EXPECT_EQ(r.colour.r, 255);
    EXPECT_EQ(r.colour.g, 0);
    EXPECT_EQ(r.colour.b, 0);
    const Decoded b = DecodePixel(f, 0, 2, 3);
    EXPECT_FALSE(b.masked);
    // Exact at 32 bits; the nearest palette colour must still read as a blue.
    const int tolerance = bits == 32 ? 0 : bits == 8 ? 26 : 128;
    EXPECT_LE(std::abs(b.colour.r - blue.r), tolerance);
    EXPECT_LE(std::abs(b.colour.g - blue.g), tolerance);
    EXPECT_LE(std::abs(b.colour.b - blue.b), tolerance);
    EXPECT_GT(b.colour.b, b.colour.r);
  }
}

TEST(IcoFileTest, PalettesHoldTheStandardColoursFirst) {
  const std::vector<Rgba> p4 = IcoFile::Palette(4), p8 = IcoFile::Palette(8);
  ASSERT_EQ(p4.size(), 16u);
  ASSERT_EQ(p8.size(), 256u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(p4[i].r, p8[i].r);
    EXPECT_EQ(p4[i].g, p8[i].g);
    EXPECT_EQ(p4[i].b, p8[i].b);
  }
  // Index 15 of the standard colours is white.
  EXPECT_EQ(p4[15].r + p4[15].g + p4[15].b, 3 * 255);
}

TEST(IconArtTest, TileIsOpaqueWithClearCornersAtEverySize) {
  for (int size : {48, 32, 24, 16}) {
    SCOPED_TRACE(size);
    const Bitmap image = DrawInstallerIcon(size);
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(size * size));
    // The four corner pixels: top left, top right, bottom left and bottom right.
    for (int corner : {0, size - 1, size * (size - 1), size * size - 1}) {
      EXPECT_EQ(image.pixels[corner].a, 0);
    }
    // The arrow's shaft, a quarter of the way down, is white.
    const Rgba shaft = image.pixels[static_cast<size_t>(size / 4) * size + size / 2];
    EXPECT_EQ(shaft.a, 255);
    EXPECT_GT(shaft.r, 200);
    EXPECT_GT(shaft.b, 200);
  }
}

}  // namespace
}  // namespace icon
