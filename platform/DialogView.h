// What the installer's dialog needs from the window that shows it. The window front end (Qt)
// and the console front end both implement it, so that one dialog class drives either.
//
// The front end calls the dialog's handlers (OnInstall, OnExit, OnBrowse) when the user acts;
// the dialog calls back through this interface. Control ids are those of dialog template 102.
#ifndef PLATFORM_DIALOGVIEW_H_
#define PLATFORM_DIALOGVIEW_H_

#include <memory>
#include <string>

#include "platform/MessageBox.h"

namespace platform {

enum ControlId : int {
  kIdInstall = 1,  // IDOK, the default button
  kIdExit = 2,     // IDCANCEL; Escape and the close box arrive here too
  kIdInstallDir = 1000,
  kIdBrowse = 1001,
  kIdProgress = 1002,
  kIdNotice = 1003,
};

class DialogView {
 public:
  virtual ~DialogView() = default;

  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetControlText(int id, const std::string& text) = 0;
  virtual std::string ControlText(int id) = 0;
  virtual void EnableControl(int id, bool enabled) = 0;
  virtual void SetProgress(int percent) = 0;  // the bar's range is 0 to 100
  virtual MessageResult ShowMessage(const std::string& text, const std::string& caption,
                                    MessageButtons buttons) = 0;
  // A folder chooser titled `title`, starting at `start`; empty when cancelled.
  virtual std::string BrowseForFolder(const std::string& title, const std::string& start) = 0;
  // Handles every pending event without waiting for one.
  virtual void ProcessPendingEvents() = 0;
  // Ends the modal dialog: after success (a quit), or as cancelled.
  virtual void EndDialog(bool cancelled) = 0;
};

// The dialog's side: what a front end calls when the user acts.
class DialogEvents {
 public:
  virtual ~DialogEvents() = default;
  virtual bool OnInitDialog() = 0;
  virtual void OnInstall() = 0;  // the Install button, or Enter
  virtual void OnExit() = 0;     // the Exit button, Escape, the close box
  virtual void OnBrowse() = 0;
};

// A front end shows the dialog and runs it modally until EndDialog; returns the exit status the
// process should end with (the front end decides it from what the dialog showed and did).
class FrontEnd : public DialogView {
 public:
  virtual int RunModal(DialogEvents* events) = 0;
};

// The window front end, or null when no display is available or the build has no window.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(int argc, char** argv);

}  // namespace platform

#endif  // PLATFORM_DIALOGVIEW_H_
