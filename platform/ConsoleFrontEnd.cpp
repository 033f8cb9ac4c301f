/*
 * Runs the installer dialog without a window. RunModal routes SIGINT and SIGTERM to a flag,
 * initialises the dialog, and then calls OnInstall unless the dialog has already ended. The flag
 * is only acted on when something calls ProcessPendingEvents, which turns it into one OnExit call.
 * While the run lasts, message boxes shown through ShowMessageBox also go to ShowMessage.
 * ShowMessage first ends any open '\r' progress line, so that a box never prints into the middle
 * of that line.
 */
#include "platform/ConsoleFrontEnd.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace platform {
namespace {

volatile std::sig_atomic_t g_exitRequested = 0;

// Only sets the flag: OnExit and its message box run later, in normal flow, from
// ProcessPendingEvents.
extern "C" void OnTerminationSignal(int) { g_exitRequested = 1; }

// Routes SIGINT and SIGTERM to the flag for the life of the object, then restores what was
// there before. SIGPIPE is ignored meanwhile: a reader of the output that goes away must not
// kill the install between a package's opening and its commit.
class ScopedSignals {
 public:
  ScopedSignals() {
    // Drops a request left over from an earlier run, so that it cannot fire OnExit in this one.
    g_exitRequested = 0;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &oldPipe_);
  }
  ~ScopedSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
  }
  ScopedSignals(const ScopedSignals&) = delete;
  ScopedSignals& operator=(const ScopedSignals&) = delete;

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
  struct sigaction oldPipe_ = {};
};

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd() : ConsoleFrontEnd(std::cout, std::cerr, isatty(2) == 1) {}

ConsoleFrontEnd::ConsoleFrontEnd(std::ostream& out, std::ostream& err, bool errIsTerminal)
    : out_(out), err_(err), terminal_(errIsTerminal) {}

int ConsoleFrontEnd::RunModal(DialogEvents* events) {
  ScopedSignals signals;
  events_ = events;
  SetMessageBoxHandler(
      [this](const std::string& text, const std::string& caption, MessageButtons buttons) {
        return ShowMessage(text, caption, buttons);
      });
  ended_ = false;
  cancelled_ = false;
  events->OnInitDialog();
  // Delivers a signal that arrived during OnInitDialog before Install is pressed.
  ProcessPendingEvents();
  // The dialog may already have ended here, for example after an exit answered with OK; Install is
  // then skipped.
  if (!ended_) events->OnInstall();
  EndProgressLine();
  // Unhooked before the signals are restored, because the handler captures this and must not
  // outlive the run.
  SetMessageBoxHandler(nullptr);
  events_ = nullptr;
  // Only EndDialog(false) gives 0. A dialog that never ended, or ended as cancelled, gives 1.
  return ended_ && !cancelled_ ? 0 : 1;
}

std::string ConsoleFrontEnd::ControlText(int id) {
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

bool ConsoleFrontEnd::IsEnabled(int id) const {
  auto it = enabled_.find(id);
  // A control never passed to EnableControl counts as enabled.
  return it == enabled_.end() || it->second;
}

void ConsoleFrontEnd::SetProgress(int percent) {
  // A repeated percentage prints nothing: the calls 0, 0, 33 give two lines, not three.
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  if (terminal_) {
    err_ << "\rprogress " << percent << '%' << std::flush;
    lineOpen_ = true;
  } else {
    err_ << "progress " << percent << "%\n" << std::flush;
  }
}

MessageResult ConsoleFrontEnd::ShowMessage(const std::string& text, const std::string& caption,
                                           MessageButtons) {
  EndProgressLine();
  out_ << '[' << caption << "] " << text << '\n' << std::flush;
  return MessageResult::kOk;
}

void ConsoleFrontEnd::ProcessPendingEvents() {
  if (g_exitRequested == 0 || events_ == nullptr) return;
  // Cleared before OnExit runs, so a signal during OnExit is kept for the next pump instead of
  // being lost.
  g_exitRequested = 0;
  events_->OnExit();
}

void ConsoleFrontEnd::EndDialog(bool cancelled) {
  ended_ = true;
  cancelled_ = cancelled;
}

void ConsoleFrontEnd::EndProgressLine() {
  if (!lineOpen_) return;
  err_ << '\n' << std::flush;
  lineOpen_ = false;
}

}  // namespace platform
