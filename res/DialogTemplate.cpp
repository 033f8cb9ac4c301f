/*
 * Holds the main dialog's layout as compile-time constants: six controls in tab order, and a
 * template that points at them and gives the dialog's size, font and window styles.
 * MainDialogTemplate returns a reference to that one static object, so callers share it and never
 * own or free it.
 */
#include "res/DialogTemplate.h"

namespace res {
namespace {

constexpr DialogControl kControls[] = {
    {1, ControlKind::kDefaultPushButton, "Button", 81, 75, 50, 16, kStyleVisible | kStyleTabStop},
    {2, ControlKind::kPushButton, "Button", 170, 75, 50, 16, kStyleVisible | kStyleTabStop},
    {1000, ControlKind::kEdit, "Edit", 23, 28, 197, 12,
     kStyleVisible | kStyleBorder | kStyleTabStop | kStyleAutoHScroll},
    {1001, ControlKind::kPushButton, "Button", 221, 25, 50, 16, kStyleVisible | kStyleTabStop},
    {1002, ControlKind::kProgressBar, "msctls_progress32", 22, 51, 249, 14,
     kStyleVisible | kStyleBorder},
    {1003, ControlKind::kStaticText, "Static", 24, 9, 247, 10,
     kStyleVisible | kStyleGroup | kStyleLeft},
};

constexpr DialogTemplate kMainDialog = {
    kIddUpdatePatch,
    295,
    107,
    "MS Shell Dlg",
    9,
    kDialogModalFrame | kDialogPopup | kDialogCaption | kDialogSysMenu | kDialogVisible |
        kDialogSetFont | kDialogFixedSys | kDialogAppWindow,
    kControls,
};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return kMainDialog; }

}  // namespace res
