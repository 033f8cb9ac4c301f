// Dialog template 102: the geometry of the installer's main window, in dialog units, for the
// window front end to lay out. The template carries no texts; the dialog loads them from the
// string table at start.
#ifndef RES_DIALOGTEMPLATE_H_
#define RES_DIALOGTEMPLATE_H_

#include <cstdint>
#include <span>

namespace res {

inline constexpr int kIddUpdatePatch = 102;
inline constexpr int kIdrMainFrame = 128;  // the window icon

enum class ControlKind { kPushButton, kDefaultPushButton, kEdit, kProgressBar, kStaticText };

// Styles of the template, as flags; the front end maps them onto its own toolkit.
enum ControlStyle : uint32_t {
  kStyleVisible = 1u << 0,
  kStyleTabStop = 1u << 1,
  kStyleBorder = 1u << 2,
  kStyleAutoHScroll = 1u << 3,  // edit: scrolls horizontally as text is typed
  kStyleGroup = 1u << 4,
  kStyleLeft = 1u << 5,  // static text aligned left
};

enum DialogStyle : uint32_t {
  kDialogModalFrame = 1u << 0,
  kDialogPopup = 1u << 1,
  kDialogCaption = 1u << 2,
  kDialogSysMenu = 1u << 3,
  kDialogVisible = 1u << 4,
  kDialogSetFont = 1u << 5,
  kDialogFixedSys = 1u << 6,
  kDialogAppWindow = 1u << 7,  // extended style: shown in the task bar
};

struct DialogControl {
  int id;
  ControlKind kind;
  const char* windowClass;  // the Win32 class the template names
  int x, y, width, height;  // dialog units
  uint32_t styles;          // ControlStyle flags
};

struct DialogTemplate {
  int id;
  int width, height;  // dialog units
  const char* fontName;
  int fontPoints;
  uint32_t styles;                          // DialogStyle flags
  std::span<const DialogControl> controls;  // in template (tab) order
};

const DialogTemplate& MainDialogTemplate();

}  // namespace res

#endif  // RES_DIALOGTEMPLATE_H_
