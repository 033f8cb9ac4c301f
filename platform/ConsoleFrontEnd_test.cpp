/*
 * Drives ConsoleFrontEnd with string streams and a scripted DialogEvents, then checks the exact
 * output and error text, the order of handler calls and RunModal's status. The scripted OnExit
 * asks "quit?" and ends the dialog as cancelled on OK, and the console always answers OK. The
 * signal tests raise real SIGINT and SIGTERM, which reach the flag only while RunModal holds its
 * handlers.
 */
#include "platform/ConsoleFrontEnd.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>

namespace platform {
namespace {

// A dialog whose handlers run scripted steps and record what was called.
class ScriptedEvents : public DialogEvents {
 public:
  explicit ScriptedEvents(DialogView* view) : view_(view) {}
  bool OnInitDialog() override {
    calls += "init ";
    if (onInit) onInit();
    return true;
  }
  void OnInstall() override {
    calls += "install ";
    if (onInstall) onInstall();
  }
  void OnExit() override {
    calls += "exit ";
    // The console answers kOk, so every OnExit here ends the dialog as cancelled and RunModal
    // returns 1.
    if (view_->ShowMessage("quit?", "Warn", MessageButtons::kOkCancel) == MessageResult::kOk) {
      view_->EndDialog(true);
    }
  }
  void OnBrowse() override { calls += "browse "; }

  std::string calls;
  std::function<void()> onInit, onInstall;

 private:
  DialogView* view_;
};

TEST(ConsoleFrontEndTest, PrintsBoxesAndProgressAsPlainLines) {
  std::ostringstream out, err;
  ConsoleFrontEnd console(out, err, false);
  ScriptedEvents events(&console);
  events.onInstall = [&] {
    // The repeated 0 and 33 print once each, so six calls give four lines.
    for (int percent : {0, 0, 33, 33, 66, 100}) console.SetProgress(percent);
    // This box goes through the console's ShowMessage during the run; its empty caption prints as
    // "[]".
    ShowMessageBox("read versions error 2", "");
    console.ShowMessage("安装成功", "updatepatch", MessageButtons::kOk);
    console.EndDialog(false);
  };
  EXPECT_EQ(console.RunModal(&events), 0);
  EXPECT_EQ(events.calls, "init install ");
  EXPECT_EQ(out.str(), "[] read versions error 2\n[updatepatch] 安装成功\n");
  EXPECT_EQ(err.str(), "progress 0%\nprogress 33%\nprogress 66%\nprogress 100%\n");
}

TEST(ConsoleFrontEndTest, TerminalProgressIsOneLineEndedBeforeABox) {
  std::ostringstream out, err;
  ConsoleFrontEnd console(out, err, true);
  ScriptedEvents events(&console);
  events.onInstall = [&] {
    console.SetProgress(10);
    console.SetProgress(20);
    console.ShowMessage("failed", "caption", MessageButtons::kOk);
    console.SetProgress(30);
  };
  EXPECT_EQ(console.RunModal(&events), 1) << "the dialog did not end";
  // The '\n' after 20% comes from ShowMessage ending the line; the last '\n' comes from RunModal
  // at the end of the run.
  EXPECT_EQ(err.str(), "\rprogress 10%\rprogress 20%\n\rprogress 30%\n");
  EXPECT_EQ(out.str(), "[caption] failed\n");
}

TEST(ConsoleFrontEndTest, SignalsActAsTheExitButtonAtTheNextPump) {
  for (int signal : {SIGINT, SIGTERM}) {
    std::ostringstream out, err;
    ConsoleFrontEnd console(out, err, false);
    ScriptedEvents events(&console);
    events.onInstall = [&] {
      std::raise(signal);
      EXPECT_EQ(events.calls, "init install ") << "only a pump delivers the request";
      console.ProcessPendingEvents();
      // The second pump finds the flag cleared, so OnExit runs once.
      console.ProcessPendingEvents();
    };
    EXPECT_EQ(console.RunModal(&events), 1);
    EXPECT_EQ(events.calls, "init install exit ") << signal;
    EXPECT_EQ(out.str(), "[Warn] quit?\n");
    EXPECT_TRUE(console.ended());
  }
}

TEST(ConsoleFrontEndTest, ExitRequestedBeforeInstallSkipsIt) {
  std::ostringstream out, err;
  ConsoleFrontEnd console(out, err, false);
  ScriptedEvents events(&console);
  // The pump right after OnInitDialog delivers this exit, which ends the dialog, so OnInstall
  // never runs.
  events.onInit = [] { std::raise(SIGTERM); };
  EXPECT_EQ(console.RunModal(&events), 1);
  EXPECT_EQ(events.calls, "init exit ");
}

}  // namespace
}  // namespace platform
