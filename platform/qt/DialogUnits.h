// Dialog units to pixels for a font, by the rule dialog templates are laid out with: a horizontal
// unit is a quarter of the font's average character width (the width of the 52 Latin letters
// divided by 52, rounded), a vertical unit an eighth of its height; each coordinate is scaled
// and rounded on its own.
#ifndef PLATFORM_QT_DIALOGUNITS_H_
#define PLATFORM_QT_DIALOGUNITS_H_

#include <QFont>
#include <QRect>

namespace platform {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int base_x() const { return base_x_; }
  int base_y() const { return base_y_; }

  int ToPixelsX(int du) const;
  int ToPixelsY(int du) const;
  QRect ToPixels(int x, int y, int width, int height) const;

 private:
  int base_x_;
  int base_y_;
};

}  // namespace platform

#endif  // PLATFORM_QT_DIALOGUNITS_H_
