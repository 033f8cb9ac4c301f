#include "platform/qt/DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <cmath>

namespace platform {
namespace {

// a * b / c rounded to the nearest integer, halves away from zero, as the layout rule expects.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  base_x_ = static_cast<int>(std::lround(metrics.horizontalAdvance(letters) / 52.0));
  base_y_ = metrics.height();
}

int DialogUnits::ToPixelsX(int du) const { return MulDiv(du, base_x_, 4); }

int DialogUnits::ToPixelsY(int du) const { return MulDiv(du, base_y_, 8); }

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
  return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
}

}  // namespace platform
