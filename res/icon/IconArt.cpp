/*
 * Renders the icon design by point sampling. Sample gives the colour at any point of the 48-unit
 * design, and DrawInstallerIcon averages 8 by 8 samples per pixel, premultiplied by alpha, then
 * divides the alpha back out.
 */
#include "res/icon/IconArt.h"

#include <algorithm>
#include <cmath>

namespace icon {
namespace {

// The design lives on a 48-unit square.
constexpr double kUnits = 48.0;

struct Colour {
  double r, g, b, a;
};

// Signed distance to a rounded rectangle; negative inside.
double RoundedRectDistance(double x, double y, double x0, double y0, double x1, double y1,
                           double radius) {
  // Shrinks the half extents by the radius, measures from the point to that inner box, then
  // subtracts the radius: the tile's centre (24,24) gives -13 - 8 = -21.
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

bool InTriangle(double x, double y, double ax, double ay, double bx, double by, double cx,
                double cy) {
  // The cross product's sign tells which side of edge p-q the point lies on; agreeing signs mean
  // inside, so either winding works and edge points count as inside.
  auto side = [&](double px, double py, double qx, double qy) {
    return (qx - px) * (y - py) - (qy - py) * (x - px);
  };
  const double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

Colour Sample(double x, double y) {
  const double tile = RoundedRectDistance(x, y, 3, 3, 45, 45, 8);
  if (tile > 0) return {0, 0, 0, 0};
  if (x >= 19 && x <= 29 && y >= 9 && y <= 24) return {255, 255, 255, 255};
  if (InTriangle(x, y, 10, 22, 38, 22, 24, 35)) return {255, 255, 255, 255};
  if (x >= 10 && x <= 38 && y >= 37 && y <= 41) return {250, 190, 40, 255};
  // A darker rim keeps the tile's edge visible on blue or dark task bars.
  if (tile > -1.5) return {16, 42, 104, 255};
  // Vertical gradient from (44,118,214) at the tile's top to (24,66,150) at its bottom, with t
  // running from 0 to 1 over y from 3 to 45.
  const double t = (y - 3) / 42;
  return {44 + (24 - 44) * t, 118 + (66 - 118) * t, 214 + (150 - 214) * t, 255};
}

uint8_t Channel(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Bitmap DrawInstallerIcon(int size) {
  Bitmap image;
  image.size = size;
  image.pixels.resize(static_cast<size_t>(size) * size);
  const int samples = 8;
  const double unit = kUnits / size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Colour sum{0, 0, 0, 0};  // premultiplied
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const Colour c =
              Sample((px + (sx + 0.5) / samples) * unit, (py + (sy + 0.5) / samples) * unit);
          sum.r += c.r * c.a / 255;
          sum.g += c.g * c.a / 255;
          sum.b += c.b * c.a / 255;
          sum.a += c.a;
        }
      }
      const double n = samples * samples;
      Rgba& out = image.pixels[static_cast<size_t>(py) * size + px];
      out.a = Channel(sum.a / n);
      // A fully transparent pixel keeps zero colour; otherwise, dividing by the summed alpha
      // undoes the premultiplication.
      if (sum.a > 0) {
        out.r = Channel(sum.r * 255 / sum.a);
        out.g = Channel(sum.g * 255 / sum.a);
        out.b = Channel(sum.b * 255 / sum.a);
      }
    }
  }
  return image;
}

}  // namespace icon
