// The dialog's handlers driven through a scripted view: texts, the registry directory, the
// outcome boxes, Exit during an install at every check point, and Browse.
#include "app/UpdatePatchDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/InstallTestSupport.h"
#include "res/StringTable.h"

namespace {

// Adds a per-test registry file to the install fixture.
class DialogTest : public InstallTest {
 protected:
  void TearDown() override {
    // Cleared so that later tests read no registry file.
    unsetenv("UPDATEPATCH_REGISTRY");
    InstallTest::TearDown();
  }
  // Writes a registry-export file with one key section followed by the given value lines, and
  // points the dialog's registry lookup at it through the environment.
  void UseRegistry(const std::string& values) {
    Put(At("registry.reg"),
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvante\\Vespr\\CH]\r\n" +
            values);
    setenv("UPDATEPATCH_REGISTRY", At("registry.reg").c_str(), 1);
  }
  // A dialog set up as the user would see it after start, with the directory typed in.
  std::unique_ptr<CUpdatePatchDlg> Open(ScriptedView* view, const std::string& dir) {
    // The app name and module path are fixed, so boxes without a caption read "[installer] ..."
    // and the patch comes from the built installer.
    auto dialog = std::make_unique<CUpdatePatchDlg>(view);
    dialog->SetAppName("installer");
    dialog->SetModulePath(installer_);
    EXPECT_TRUE(dialog->OnInitDialog());
    // Typed in after OnInitDialog so it replaces any registry value; OnInstall reads it back
    // through DoDataExchange(true).
    view->texts[platform::kIdInstallDir] = dir;
    return dialog;
  }
};

TEST_F(DialogTest, StartShowsTheTableTextsAndTheRegistryDirectory) {
  // The export doubles each backslash, so the dialog sees single ones.
  UseRegistry("\"InstallDir\"=\"D:\\\\Games\\\\Lumen\"\r\n");
  ScriptedView view;
  CUpdatePatchDlg dialog(&view);
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(view.caption, "《Lumenfall》补丁安装包");
  EXPECT_EQ(view.texts[platform::kIdNotice], "1.03 - 1.04 更新中请勿强制关闭或进行游戏");
  EXPECT_EQ(view.texts[platform::kIdInstall], "安装");
  EXPECT_EQ(view.texts[platform::kIdBrowse], "浏览");
  EXPECT_EQ(view.texts[platform::kIdExit], "退出");
  EXPECT_EQ(view.texts[platform::kIdInstallDir], "D:\\Games\\Lumen");
  EXPECT_EQ(dialog.m_installDir, "D:\\Games\\Lumen");
}

TEST_F(DialogTest, RegistryValueIsTakenOnlyWhenItIsAWholeText) {
  // 260 characters leave no room for the terminator in the 260-byte buffer.
  const std::string longText(260, 'x');
  // 259 characters fit. The hex(2) expand-string is taken unexpanded under a lower-case value
  // name. A string without a terminator, an empty binary, a dword, raw binary and another name all
  // leave the field empty.
  const std::pair<std::string, std::string> cases[] = {
      {"\"InstallDir\"=\"" + std::string(259, 'x') + "\"", std::string(259, 'x')},
      {"\"InstallDir\"=\"" + longText + "\"", ""},
      {"\"installdir\"=hex(2):25,00,47,00,25,00,5c,00,67,00,00,00", "%G%\\g"},
      {"\"InstallDir\"=hex(1):67,00,61,00,6d,00,65,00", ""},  // no terminator
      {"\"InstallDir\"=hex(1):", ""},
      {"\"InstallDir\"=dword:00000001", ""},
      {"\"InstallDir\"=hex:67,00", ""},
      {"\"Other\"=\"C:\\\\x\"", ""},
  };
  for (const auto& [value, expected] : cases) {
    UseRegistry(value + "\r\n");
    ScriptedView view;
    CUpdatePatchDlg dialog(&view);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_installDir, expected) << value;
    EXPECT_EQ(view.texts[platform::kIdInstallDir], expected) << value;
  }
}

TEST_F(DialogTest, EmptyDirectoryAsksForTheGame) {
  ScriptedView view;
  auto dialog = Open(&view, "");
  dialog->OnInstall();
  // The caption is the app name set in Open.
  EXPECT_EQ(view.boxes, (std::vector<std::string>{"[installer] 找不到游戏或游戏数据已损坏"}));
  EXPECT_EQ(dialog->ExitStatus(), 6);
  EXPECT_FALSE(view.ended);
  // Blanks are a directory: the run goes on and finds no version file there.
  MakeClient("1.03", {});
  AddStep("1.04", {}, {});
  BuildInstaller();
  view.texts[platform::kIdInstallDir] = "  ";
  dialog->OnInstall();
  EXPECT_EQ(view.boxes.back(), "[安装失败] 安装路径不对或客户端已损坏");
}

TEST_F(DialogTest, FailureStaysOpenAndALaterSuccessEnds) {
  MakeStandardClientAndPatch();
  BuildInstaller();
  // A directory sitting at the staging name keeps the temporary file from being created, so the
  // write of readme.txt fails with code 16.
  boost::filesystem::create_directories(Game("/readme.txt.~up"));
  ScriptedView view;
  // Checked at every pump: the buttons stay locked for the whole run.
  view.onPump = [&](int) {
    EXPECT_FALSE(view.enabled[platform::kIdInstall]);
    EXPECT_FALSE(view.enabled[platform::kIdBrowse]);
  };
  auto dialog = Open(&view, game_);
  dialog->OnInstall();
  EXPECT_EQ(view.boxes, (std::vector<std::string>{"[安装失败] 磁盘写入失败 : \\readme.txt"}));
  EXPECT_FALSE(view.ended);
  EXPECT_TRUE(view.enabled[platform::kIdInstall]);
  EXPECT_TRUE(view.enabled[platform::kIdBrowse]);
  EXPECT_EQ(dialog->ExitStatus(), 16);
  EXPECT_EQ(ClientVersion(), "1.03");

  // The same dialog object can run again once the blocker is gone.
  boost::filesystem::remove(Game("/readme.txt.~up"));
  dialog->OnInstall();
  EXPECT_EQ(view.boxes.back(), "[installer] 安装成功");
  EXPECT_TRUE(view.ended);
  EXPECT_FALSE(view.cancelled);
  EXPECT_EQ(dialog->ExitStatus(), 0);
  EXPECT_TRUE(view.enabled[platform::kIdInstall]);
  ExpectStandardResult();
}

// Exit confirmed at any check point stops the run there, closes the dialog without a failure
// box and keeps the old version; the next run then completes the patch.
TEST_F(DialogTest, ExitConfirmedAtEveryCheckPointAbortsAndTheNextRunCompletes) {
  MakeStandardClientAndPatch();
  BuildInstaller();
  SaveGame();
  int checkPoints = 0;
  {
    // The first run only counts the pumps, which are the points where Exit can be clicked.
    ScriptedView view;
    auto dialog = Open(&view, game_);
    dialog->OnInstall();
    ASSERT_TRUE(view.ended);
    checkPoints = view.pumps;
    ASSERT_GT(checkPoints, 10);
  }
  for (int abortAt = 1; abortAt <= checkPoints; ++abortAt) {
    // Each round starts from the saved 1.03 client and aborts at pump abortAt.
    RestoreGame();
    ScriptedView view;
    auto dialog = Open(&view, game_);
    view.onPump = [&](int pump) {
      if (pump == abortAt) dialog->OnExit();
    };
    dialog->OnInstall();
    SCOPED_TRACE(abortAt);
    // The only box is the confirmation; no failure box follows an abort.
    EXPECT_EQ(
        view.boxes,
        (std::vector<std::string>{"[Warn] 正在安装，现在退出将导致游戏无法正常运行，是否退出？"}));
    EXPECT_TRUE(view.ended);
    EXPECT_TRUE(view.cancelled);
    EXPECT_EQ(dialog->ExitStatus(), 13);
    EXPECT_EQ(dialog->m_resultMessage, "用户取消安装");
    EXPECT_EQ(ClientVersion(), "1.03");
    // Destroying the dialog closes its package before the next Install reuses the files.
    dialog.reset();
    ASSERT_TRUE(Install()) << message_;
    ExpectStandardResult();
  }
}

TEST_F(DialogTest, ExitIdleEndsAndExitCancelledGoesOn) {
  MakeStandardClientAndPatch();
  BuildInstaller();
  ScriptedView view;
  auto dialog = Open(&view, game_);
  // The confirmation is answered with Cancel, so the run is not stopped.
  view.answers = {platform::MessageResult::kCancel};
  view.onPump = [&](int pump) {
    if (pump == 1) dialog->OnExit();
  };
  dialog->OnInstall();
  EXPECT_EQ(view.boxes.back(), "[installer] 安装成功");
  EXPECT_FALSE(view.cancelled);

  ScriptedView idle;
  auto other = Open(&idle, game_);
  other->OnExit();
  EXPECT_TRUE(idle.ended);
  EXPECT_TRUE(idle.cancelled);
  // An idle Exit asks nothing.
  EXPECT_TRUE(idle.boxes.empty());
  EXPECT_EQ(other->ExitStatus(), 13) << "nothing was installed";
}

TEST_F(DialogTest, BrowseStartsAtTheDirectoryAndKeepsItWhenCancelled) {
  ScriptedView view;
  CUpdatePatchDlg dialog(&view);
  dialog.OnInitDialog();
  dialog.m_installDir = "C:\\Old";
  dialog.OnBrowse();
  // The view records each browse as "title|start directory"; the default choice is empty, which
  // acts as a cancel.
  EXPECT_EQ(view.browsed, (std::vector<std::string>{"选择目录|C:\\Old"}));
  EXPECT_EQ(dialog.m_installDir, "C:\\Old");
  view.folderChoice = "/games/lumen";
  dialog.OnBrowse();
  EXPECT_EQ(dialog.m_installDir, "/games/lumen");
  EXPECT_EQ(view.texts[platform::kIdInstallDir], "/games/lumen");
}

TEST_F(DialogTest, UnknownFailureCodeKeepsTheMessage) {
  ScriptedView view;
  CUpdatePatchDlg dialog(&view);
  dialog.SetFailure(18);
  // 42 has no string, so the earlier code 18 and its message stay.
  dialog.SetFailure(42);
  EXPECT_EQ(dialog.m_resultMessage, "版本不符");
  EXPECT_EQ(dialog.ExitStatus(), 18);
}

}  // namespace
