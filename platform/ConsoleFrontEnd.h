// The dialog without a window: the user pressed Install at once and answers every question
// with OK.
//
// Every message box becomes one line "[CAPTION] TEXT" on the output stream (boxes shown through
// ShowMessageBox too, while the dialog runs). Progress goes to the error stream, once per change
// of the percentage: one line rewritten with '\r' on a terminal, plain lines otherwise. SIGINT
// and SIGTERM during the run act as the Exit button: the next ProcessPendingEvents calls OnExit.
// Nothing is ever read from standard input, and a closed output pipe does not end the run.
#ifndef PLATFORM_CONSOLEFRONTEND_H_
#define PLATFORM_CONSOLEFRONTEND_H_

#include <iosfwd>
#include <map>
#include <string>

#include "platform/DialogView.h"

namespace platform {

class ConsoleFrontEnd : public FrontEnd {
 public:
  // Standard output and standard error; a terminal is detected on standard error.
  ConsoleFrontEnd();
  ConsoleFrontEnd(std::ostream& out, std::ostream& err, bool errIsTerminal);

  // Initialises the dialog, then presses Install unless something ended it first. Returns 0
  // when the dialog ended as after a success, 1 otherwise; the caller knows better what the
  // dialog did and decides the process's exit status.
  int RunModal(DialogEvents* events) override;

  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetControlText(int id, const std::string& text) override { texts_[id] = text; }
  std::string ControlText(int id) override;
  void EnableControl(int id, bool enabled) override { enabled_[id] = enabled; }
  void SetProgress(int percent) override;
  MessageResult ShowMessage(const std::string& text, const std::string& caption,
                            MessageButtons buttons) override;
  std::string BrowseForFolder(const std::string&, const std::string&) override { return ""; }
  void ProcessPendingEvents() override;
  void EndDialog(bool cancelled) override;

  const std::string& caption() const { return caption_; }
  bool IsEnabled(int id) const;
  bool ended() const { return ended_; }

 private:
  void EndProgressLine();

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  DialogEvents* events_ = nullptr;
  std::string caption_;
  std::map<int, std::string> texts_;
  std::map<int, bool> enabled_;
  int lastPercent_ = -1;
  bool lineOpen_ = false;  // a '\r' progress line waits for its newline
  bool ended_ = false;
  bool cancelled_ = false;
};

}  // namespace platform

#endif  // PLATFORM_CONSOLEFRONTEND_H_
