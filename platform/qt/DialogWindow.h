// The installer's dialog window: template 102's controls placed in dialog units of the dialog
// font, in tab order, with no texts of its own (the dialog sets them at start).
//
// Every way of leaving the window (the Exit button, Escape, the close box) goes to the dialog's
// OnExit, which decides; the window never closes by itself. Only End closes it.
#ifndef PLATFORM_QT_DIALOGWINDOW_H_
#define PLATFORM_QT_DIALOGWINDOW_H_

#include <QDialog>

#include "platform/DialogView.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace platform {

class DialogWindow : public QDialog {
 public:
  explicit DialogWindow(const QFont& font);

  // Where clicks go; null drops them (before the dialog is attached, and after it ended).
  void SetEvents(DialogEvents* events) { events_ = events; }

  // The control with a template id, or null for an id the template does not have.
  QWidget* Control(int id) const;
  QLineEdit* InstallDir() const { return install_dir_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* InstallButton() const { return install_; }

  // Closes the window and ends its exec() with `result`.
  void End(int result);

 protected:
  void reject() override;  // Escape
  void closeEvent(QCloseEvent* event) override;

 private:
  void Exit();

  DialogEvents* events_ = nullptr;
  bool ending_ = false;
  QPushButton* install_ = nullptr;
  QPushButton* exit_ = nullptr;
  QLineEdit* install_dir_ = nullptr;
  QPushButton* browse_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* notice_ = nullptr;
};

}  // namespace platform

#endif  // PLATFORM_QT_DIALOGWINDOW_H_
