// The installer's icon, drawn at any size from one resolution-independent design: a blue tile
// with rounded corners, a white arrow pointing down onto a gold tray (a patch going in).
#ifndef RES_ICON_ICONART_H_
#define RES_ICON_ICONART_H_

#include "res/icon/IcoFile.h"

namespace icon {

// Antialiased by supersampling; the corners outside the tile are fully transparent.
Bitmap DrawInstallerIcon(int size);

}  // namespace icon

#endif  // RES_ICON_ICONART_H_
