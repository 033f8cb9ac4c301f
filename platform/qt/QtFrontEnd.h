// The installer's window front end on Qt Widgets: shows dialog 102 (DialogWindow) and runs it
// modally, routing the user's actions to the dialog's handlers and the dialog's calls to the
// widgets. While RunModal runs, process-wide message boxes (ShowMessageBox) appear as windows.
//
// RunModal's exit status: 0 when the dialog ended after a success or when the user exited while
// idle; 13 (the cancelled-install failure code) when the dialog ended as cancelled from within
// an install, that is after the user confirmed Exit during one.
//
// Single-threaded: everything, including the install that runs inside OnInstall, runs on the
// thread that owns the QApplication.
#ifndef PLATFORM_QT_QTFRONTEND_H_
#define PLATFORM_QT_QTFRONTEND_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/DialogView.h"

class QApplication;
class QDialog;
class QMessageBox;
class QTranslator;

namespace platform {

class DialogWindow;

class QtFrontEnd final : public FrontEnd {
 public:
  static constexpr int kExitCancelledInstall = 13;

  // Uses the running QApplication, or starts one from argc/argv (which must outlive this
  // object) when there is none.
  QtFrontEnd(int argc, char** argv);
  ~QtFrontEnd() override;
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  void SetCaption(const std::string& text) override;
  void SetControlText(int id, const std::string& text) override;
  std::string ControlText(int id) override;
  void EnableControl(int id, bool enabled) override;
  void SetProgress(int percent) override;
  MessageResult ShowMessage(const std::string& text, const std::string& caption,
                            MessageButtons buttons) override;
  std::string BrowseForFolder(const std::string& title, const std::string& start) override;
  void ProcessPendingEvents() override;
  void EndDialog(bool cancelled) override;

  int RunModal(DialogEvents* events) override;

  // For tests and screenshots: the window itself, and a stand-in for the user at message
  // boxes. The answerer is called once the box is on screen; the button it names is clicked.
  using MessageAnswerer = std::function<MessageResult(QMessageBox& box)>;
  void SetMessageAnswerer(MessageAnswerer answerer) { answerer_ = std::move(answerer); }
  QDialog& Window();

 private:
  enum class Outcome { kRunning, kSucceeded, kCancelled, kCancelledInstall };

  int argc_;
  std::unique_ptr<QApplication> own_app_;
  std::unique_ptr<QTranslator> translator_;
  std::unique_ptr<DialogWindow> window_;
  MessageAnswerer answerer_;
  DialogEvents* events_ = nullptr;
  bool in_install_ = false;
  Outcome outcome_ = Outcome::kRunning;
};

}  // namespace platform

#endif  // PLATFORM_QT_QTFRONTEND_H_
