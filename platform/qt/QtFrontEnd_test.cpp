/*
 * Tests the Qt front end by running the real installer dialog in its window under one QApplication
 * for the whole program. WindowTest builds a game and installer per test, points the registry file
 * at it, and answers every message box through the front end's answerer, recording caption, text
 * and whether Cancel was offered. The user's actions are queued on a zero-delay timer before
 * RunModal, so they run once exec's loop is up. An action queued just before Click(kIdInstall)
 * runs when the install, executing inside that click on the same thread, first processes events.
 */
#include "platform/qt/QtFrontEnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/InstallTestSupport.h"
#include "app/UpdatePatchDlg.h"
#include "platform/qt/DialogUnits.h"
#include "res/DialogTemplate.h"

namespace platform {
namespace {

// Compared byte for byte as UTF-8; the caption, notice and confirmation are also checked for
// glyphs in the dialog font.
const std::string kCaption = "《Lumenfall》补丁安装包";
const std::string kNotice = "1.03 - 1.04 更新中请勿强制关闭或进行游戏";
const std::string kGameNotFound = "找不到游戏或游戏数据已损坏";
const std::string kSucceeded = "安装成功";
const std::string kFailed = "安装失败";
const std::string kConfirmExit = "正在安装，现在退出将导致游戏无法正常运行，是否退出？";
// Expected caption of the game-not-found and success boxes.
const std::string kAppName = "updatepatch";

// One QApplication for the whole test program, as a real process has.
class QtApplication : public ::testing::Environment {
 public:
  // argc_ and argv_ are members because QApplication keeps referring to them for as long as it
  // lives.
  void SetUp() override { app_ = new QApplication(argc_, argv_); }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  // A writable buffer, since argv must be char**.
  char name_[16] = "updatepatch";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};
// Kept only to register the environment at start-up; gtest owns it and calls SetUp before the
// first test.
const auto* const kQtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

struct Box {
  std::string caption, text;
  bool has_cancel;
};

// The installer's own dialog in the window, on a game directory and patch installer built for
// each test. Boxes are answered by `answers` (OK once it runs out) and recorded.
class WindowTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // Each box is recorded first, then shown to on_box_, then answered with the front of answers_,
    // or OK once that is empty.
    front_.SetMessageAnswerer([this](QMessageBox& box) {
      boxes_.push_back({box.windowTitle().toStdString(), box.text().toStdString(),
                        box.button(QMessageBox::Cancel) != nullptr});
      if (on_box_) on_box_(box);
      if (answers_.empty()) return MessageResult::kOk;
      const MessageResult answer = answers_.front();
      answers_.erase(answers_.begin());
      return answer;
    });
    dialog_.SetAppName(kAppName);
    dialog_.SetModulePath(installer_);
  }
  void TearDown() override {
    // Unset so a later test does not read this test's registry file.
    unsetenv("UPDATEPATCH_REGISTRY");
    InstallTest::TearDown();
  }

  void UseRegistryDir(const std::string& dir) {
    // Writes a registry export whose InstallDir value is `dir`, with CRLF line ends, and points
    // the dialog's registry lookup at it, so the field starts with that directory.
    Put(At("registry.reg"),
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KORVANTE\\VESPR\\CH]\r\n"
        "\"InstallDir\"=\"" +
            dir + "\"\r\n");
    setenv("UPDATEPATCH_REGISTRY", At("registry.reg").c_str(), 1);
  }
  void MakeGameAndInstaller() {
    MakeStandardClientAndPatch();
    BuildInstaller();
    UseRegistryDir(game_);
  }

  // Runs the dialog; `user` acts once the window is up, as the person in front of it would.
  int Run(std::function<void()> user) {
    // Queued before RunModal, so it fires only inside exec's event loop, when the window is shown.
    QTimer::singleShot(0, [this, user] {
      EXPECT_TRUE(window().isVisible());
      user();
    });
    return front_.RunModal(&dialog_);
  }
  // Runs `act` at the install's first pump, as if the user acted while it ran.
  static void DuringInstall(std::function<void()> act) { QTimer::singleShot(0, act); }

  QDialog& window() { return front_.Window(); }
  template <typename W>
  W* control(int id) {
    // DialogWindow names each control control<id>; null when no child has that name or it is not a
    // W.
    return window().findChild<W*>(QStringLiteral("control%1").arg(id));
  }
  // click() emits clicked at once, so the handler, and any install it starts, has finished when
  // Click returns.
  void Click(int id) { control<QPushButton>(id)->click(); }
  void Key(int key) {
    // Sent straight to the dialog, which maps Return to the default button and Escape to reject.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &press);
  }

  // The global QApplication already exists, so the front end starts none and never reads argv.
  QtFrontEnd front_{0, nullptr};
  // Declared after front_, so it is built after the front end it points to and destroyed before
  // it.
  CUpdatePatchDlg dialog_{&front_};
  std::vector<Box> boxes_;
  std::vector<MessageResult> answers_;
  std::function<void(QMessageBox&)> on_box_;
};

// Checks the font, every control's geometry and the tab chain against the template.
TEST_F(WindowTest, WindowFollowsTemplateInDialogUnitsOfAChineseFont) {
  const res::DialogTemplate& t = res::MainDialogTemplate();
  // The family is reported under its localised name in a Chinese locale.
  const QString family = QFontInfo(window().font()).family();
  EXPECT_TRUE(family == QStringLiteral("WenQuanYi Micro Hei") ||
              family == QStringLiteral("文泉驿微米黑"))
      << family.toStdString();
  const QFontMetrics metrics(window().font());
  for (char32_t c : QString::fromStdString(kCaption + kNotice + kConfirmExit).toUcs4()) {
    EXPECT_TRUE(metrics.inFontUcs4(c)) << "no glyph for U+" << std::hex << unsigned{c};
  }
  const DialogUnits units(window().font());
  // The 52 letters of this font at 9 points (96 dpi) are 344 pixels wide, and it is 14 high.
  ASSERT_EQ(units.base_x(), 7);
  ASSERT_EQ(units.base_y(), 14);
  EXPECT_EQ(window().size(), QSize(516, 187));
  // Each coordinate rounds on its own: 81 * 7 / 4 = 141.75, 50 * 7 / 4 = 87.5.
  EXPECT_EQ(control<QWidget>(kIdInstall)->geometry(), QRect(142, 131, 88, 28));
  // Every template control exists by name and sits where the same unit conversion puts it.
  for (const res::DialogControl& c : t.controls) {
    SCOPED_TRACE(c.id);
    QWidget* w = control<QWidget>(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), units.ToPixels(c.x, c.y, c.width, c.height));
  }
  // Tab order: Install, Exit, the edit field, Browse, and round again.
  std::vector<QWidget*> order;
  QWidget* w = control<QWidget>(kIdInstall);
  // Five steps from Install, skipping controls without focus; the fifth landing on Install shows
  // there are exactly four tab stops in a loop.
  for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
    while (w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    order.push_back(w);
  }
  EXPECT_EQ(order,
            (std::vector<QWidget*>{control<QWidget>(kIdInstall), control<QWidget>(kIdExit),
                                   control<QWidget>(kIdInstallDir), control<QWidget>(kIdBrowse),
                                   control<QWidget>(kIdInstall)}));
  EXPECT_TRUE(control<QPushButton>(kIdInstall)->isDefault());
  EXPECT_EQ(control<QProgressBar>(kIdProgress)->minimum(), 0);
  EXPECT_EQ(control<QProgressBar>(kIdProgress)->maximum(), 100);
}

TEST_F(WindowTest, IdleDialogShowsTheTableTextsAndTheRegistryDirectory) {
  UseRegistryDir("/home/player/游戏");
  const int status = Run([&] {
    EXPECT_EQ(window().windowTitle().toStdString(), kCaption);
    EXPECT_EQ(control<QLabel>(kIdNotice)->text().toStdString(), kNotice);
    EXPECT_EQ(control<QPushButton>(kIdInstall)->text().toStdString(), "安装");
    EXPECT_EQ(control<QPushButton>(kIdBrowse)->text().toStdString(), "浏览");
    EXPECT_EQ(control<QPushButton>(kIdExit)->text().toStdString(), "退出");
    EXPECT_EQ(control<QLineEdit>(kIdInstallDir)->text().toStdString(), "/home/player/游戏");
    // Focus starts on Install, the first tab stop.
    EXPECT_EQ(window().focusWidget(), control<QWidget>(kIdInstall));
    // Exit while idle ends the run with status 0 and asks nothing.
    Click(kIdExit);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(window().isVisible());
}

TEST_F(WindowTest, EmptyFieldAsksForTheGameAndStaysOpen) {
  UseRegistryDir(game_);
  const int status = Run([&] {
    // With an empty field, Install must not start and only an OK box appears.
    control<QLineEdit>(kIdInstallDir)->clear();
    Key(Qt::Key_Return);  // Enter presses the default button
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, kGameNotFound);
    EXPECT_EQ(boxes_[0].caption, kAppName);
    EXPECT_FALSE(boxes_[0].has_cancel);
    EXPECT_TRUE(window().isVisible());
    // Escape goes through reject to Exit; idle, so the run ends without another box.
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(boxes_.size(), 1u);
}

// A failure leaves the window open for another try; the next install that succeeds shows its
// box and ends the run.
TEST_F(WindowTest, FailureAllowsAnotherTryAndSuccessEnds) {
  MakeGameAndInstaller();
  const std::string good_version = Get(Game("/config.patch"));
  // Cutting config.patch to its first 99 bytes makes the first install fail with the version box.
  Put(Game("/config.patch"), good_version.substr(0, 99));
  bool disabled_while_installing = false;
  const int status = Run([&] {
    Click(kIdInstall);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, kFailed);
    EXPECT_EQ(boxes_[0].text, "版本不符");
    EXPECT_FALSE(boxes_[0].has_cancel);
    EXPECT_TRUE(window().isVisible());
    // After a failure Install and Browse are enabled again, allowing another try.
    EXPECT_TRUE(control<QWidget>(kIdInstall)->isEnabled());
    EXPECT_TRUE(control<QWidget>(kIdBrowse)->isEnabled());

    // Restored before the second try so that one succeeds.
    Put(Game("/config.patch"), good_version);
    // Sampled at the install's first pump: Install and Browse off, while Exit and the field stay
    // usable.
    DuringInstall([&] {
      disabled_while_installing =
          !control<QWidget>(kIdInstall)->isEnabled() && !control<QWidget>(kIdBrowse)->isEnabled() &&
          control<QWidget>(kIdExit)->isEnabled() && control<QWidget>(kIdInstallDir)->isEnabled();
    });
    Click(kIdInstall);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(disabled_while_installing);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text, kSucceeded);
  EXPECT_EQ(boxes_[1].caption, kAppName);
  // The bar was driven to 100 by the successful install.
  EXPECT_EQ(control<QProgressBar>(kIdProgress)->value(), 100);
  EXPECT_FALSE(window().isVisible());
  EXPECT_EQ(dialog_.ExitStatus(), 0);
  ExpectStandardResult();
}

// Exit, Escape and the close box during an install all ask first; OK ends the run at the next
// check point without a failure box, Cancel lets the install go on.
struct LeaveCase {
  // "button", "escape", or anything else for the close box.
  const char* how;
  MessageResult answer;
};
// Gives gtest a readable parameter in failure messages, e.g. "close Cancel".
void PrintTo(const LeaveCase& c, std::ostream* out) {
  *out << c.how << (c.answer == MessageResult::kOk ? " OK" : " Cancel");
}

class LeaveDuringInstallTest : public WindowTest,
                               public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveDuringInstallTest, AsksFirst) {
  MakeGameAndInstaller();
  const LeaveCase c = GetParam();
  // Only the confirmation gets this answer; any later box gets OK.
  answers_ = {c.answer};
  const int status = Run([&] {
    DuringInstall([&] {
      const std::string how = c.how;
      if (how == "button") {
        Click(kIdExit);
      } else if (how == "escape") {
        Key(Qt::Key_Escape);
      } else {
        // close() sends a closeEvent, which DialogWindow ignores and routes to Exit.
        window().close();
      }
    });
    Click(kIdInstall);
  });
  ASSERT_GE(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, kConfirmExit);
  EXPECT_EQ(boxes_[0].caption, "Warn");
  EXPECT_TRUE(boxes_[0].has_cancel);
  // Hidden in both branches: after OK the run ends at once, after Cancel the install goes on and
  // its success ends it.
  EXPECT_FALSE(window().isVisible());
  if (c.answer == MessageResult::kOk) {
    EXPECT_EQ(boxes_.size(), 1u) << "no failure box after an abort";
    EXPECT_EQ(status, QtFrontEnd::kExitCancelledInstall);
    EXPECT_EQ(dialog_.ExitStatus(), 13);
    // The client still reports 1.03, so the aborted install changed nothing visible to the version
    // check.
    EXPECT_EQ(ClientVersion(), "1.03");
  } else {
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, kSucceeded);
    EXPECT_EQ(status, 0);
    ExpectStandardResult();
  }
}

INSTANTIATE_TEST_SUITE_P(Triggers, LeaveDuringInstallTest,
                         ::testing::Values(LeaveCase{"button", MessageResult::kOk},
                                           LeaveCase{"escape", MessageResult::kOk},
                                           LeaveCase{"close", MessageResult::kOk},
                                           LeaveCase{"button", MessageResult::kCancel},
                                           LeaveCase{"close", MessageResult::kCancel}),
                         [](const ::testing::TestParamInfo<LeaveCase>& param) {
                           // Names like "buttonOk" or "closeCancel"; gtest allows only letters,
                           // digits and underscores.
                           return std::string(param.param.how) +
                                  (param.param.answer == MessageResult::kOk ? "Ok" : "Cancel");
                         });

TEST_F(WindowTest, BrowseStartsAtTheFieldAndKeepsItWhenCancelled) {
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(game_ + "/client")));
  const std::string chosen = game_ + "/client";
  UseRegistryDir(game_);
  // The chooser runs its own modal loop; the "user" there is a timer set just before.
  auto in_chooser = [&](std::function<void(QFileDialog&)> act) {
    // Runs inside the chooser's own modal loop, where the chooser is the active modal widget.
    QTimer::singleShot(0, [act] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      act(*chooser);
    });
  };
  const int status = Run([&] {
    in_chooser([&](QFileDialog& chooser) {
      EXPECT_EQ(chooser.windowTitle().toStdString(), "选择目录");
      // The chooser opens at the field's current text.
      EXPECT_EQ(chooser.directory().absolutePath().toStdString(), game_);
      EXPECT_TRUE(chooser.testOption(QFileDialog::ShowDirsOnly));
      chooser.reject();
    });
    Click(kIdBrowse);
    // A cancelled chooser leaves the field unchanged.
    EXPECT_EQ(control<QLineEdit>(kIdInstallDir)->text().toStdString(), game_);
    in_chooser([&](QFileDialog& chooser) {
      chooser.setDirectory(QString::fromStdString(chosen));
      // accept is virtual, so the file dialog's own override still runs and returns the set
      // directory.
      static_cast<QDialog&>(chooser).accept();  // through the public slot
    });
    Click(kIdBrowse);
    EXPECT_EQ(control<QLineEdit>(kIdInstallDir)->text().toStdString(), chosen);
    // The dialog's stored directory follows the field.
    EXPECT_EQ(dialog_.m_installDir, chosen);
    Click(kIdExit);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(WindowTest, ProgressIsPinnedToItsRange) {
  struct Case {
    int given, shown;
  } cases[] = {{0, 0}, {57, 57}, {100, 100}, {-5, 0}, {250, 100}};
  for (const Case& c : cases) {
    front_.SetProgress(c.given);
    EXPECT_EQ(control<QProgressBar>(kIdProgress)->value(), c.shown) << c.given;
  }
}

TEST_F(WindowTest, ProcessWideBoxesAppearOnlyWhileTheWindowRuns) {
  Run([&] {
    // The payload reader's boxes carry no caption.
    ShowMessageBox("read compress data error 3", "");
    Click(kIdExit);
  });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "read compress data error 3");
  EXPECT_EQ(boxes_[0].caption, "");
  ShowMessageBox("after the run", "x");  // back on standard error, not a window
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(WindowTest, IconHoldsTwelveImagesAndDressesTheWindow) {
  QImageReader reader(QStringLiteral(":/updatepatch/updatepatch.ico"));
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  // Twelve images: three each at 48, 32, 24 and 16 pixels, in that order.
  EXPECT_EQ(reader.imageCount(), 12);
  std::vector<std::pair<int, int>> images;  // width, height
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << i;
    images.emplace_back(image.width(), image.height());
  }
  std::vector<std::pair<int, int>> want;
  for (int size : {48, 32, 24, 16}) want.insert(want.end(), 3, {size, size});
  EXPECT_EQ(images, want);
  // Both the window's and the application's icon offer all four sizes.
  for (const QIcon& icon : {window().windowIcon(), QApplication::windowIcon()}) {
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 24, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
}

TEST(MakeWindowFrontEndTest, NeedsAReachableDisplayOrAChosenPlatform) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::pair<const char*, std::string>> saved;
  // Saved and unset so each case starts from a known environment; restored at the end.
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    unsetenv(name);
  }
  EXPECT_EQ(MakeWindowFrontEnd(0, nullptr), nullptr);
  setenv("DISPLAY", "", 1);  // set but empty is no display
  EXPECT_EQ(MakeWindowFrontEnd(0, nullptr), nullptr);
  setenv("DISPLAY", ":987", 1);  // no server listens there: the console, not an abort
  EXPECT_EQ(MakeWindowFrontEnd(0, nullptr), nullptr);
  unsetenv("DISPLAY");
  // An absolute Wayland path with no socket fails, and with DISPLAY unset nothing else is tried.
  setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-9", 1);
  EXPECT_EQ(MakeWindowFrontEnd(0, nullptr), nullptr);
  unsetenv("WAYLAND_DISPLAY");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A chosen platform skips probing, so a front end is built on the existing application.
  EXPECT_NE(MakeWindowFrontEnd(0, nullptr), nullptr);
  unsetenv("QT_QPA_PLATFORM");
  // Variables that were unset before stay unset.
  for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
}

// Screenshots for the documentation, written only when asked for: UPDATEPATCH_SCREENSHOTS=dir.
class ScreenshotTest : public WindowTest {
 protected:
  // grab() sees only the client area; a plain title strip shows the caption and icon above it.
  static QImage Framed(QWidget& window) {
    const QPixmap client = window.grab();
    // A 26-pixel strip on top and a 1-pixel border on the other sides; the 16-pixel icon sits at x
    // 6, y (26 - 16) / 2 = 5, and the title starts at x 28.
    const int strip = 26;
    QImage out(client.width() + 2, client.height() + strip + 1, QImage::Format_RGB32);
    out.fill(QColor(0x5a, 0x6e, 0x8c));
    QPainter p(&out);
    p.drawPixmap(6, (strip - 16) / 2, window.windowIcon().pixmap(16, 16));
    p.setPen(Qt::white);
    p.setFont(window.font());
    p.drawText(QRect(28, 0, client.width() - 30, strip), Qt::AlignVCenter, window.windowTitle());
    p.drawPixmap(1, strip, client);
    return out;
  }
  static void Save(const QImage& image, const char* name) {
    // The folder comes from UPDATEPATCH_SCREENSHOTS; a failed save fails the test.
    const QString path = QString::fromLocal8Bit(std::getenv("UPDATEPATCH_SCREENSHOTS")) + "/" +
                         QString::fromLatin1(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  }
};

TEST_F(ScreenshotTest, WritesIdleInstallingAndFailure) {
  if (std::getenv("UPDATEPATCH_SCREENSHOTS") == nullptr) {
    GTEST_SKIP() << "set UPDATEPATCH_SCREENSHOTS to a folder to write them";
  }
  MakeGameAndInstaller();
  const std::string good_version = Get(Game("/config.patch"));
  // Only the failure box is shot, framed and centred over the framed window while it is on screen.
  on_box_ = [&](QMessageBox& box) {
    if (box.windowTitle().toStdString() != kFailed) return;
    QImage shot = Framed(window());
    QPainter p(&shot);
    const QImage framed = Framed(box);
    // Centred: (window width - box width) / 2, and the same for height.
    p.drawImage((shot.width() - framed.width()) / 2, (shot.height() - framed.height()) / 2, framed);
    p.end();
    Save(shot, "screenshot-failure.png");
  };
  Run([&] {
    Save(Framed(window()), "screenshot-idle.png");
    Put(Game("/config.patch"), good_version.substr(0, 99));
    Click(kIdInstall);
    // Restored so the second install succeeds and passes the 30 percent mark.
    Put(Game("/config.patch"), good_version);
    // Caught part way, after the first steps have moved the bar.
    std::function<void()> shoot = [&] {
      // shoot re-queues itself each pump until the bar reaches 30; it stays alive because the
      // install it waits on runs inside Click below.
      if (control<QProgressBar>(kIdProgress)->value() < 30) {
        QTimer::singleShot(0, shoot);
        return;
      }
      Save(Framed(window()), "screenshot-installing.png");
    };
    DuringInstall(shoot);
    Click(kIdInstall);
  });
}

}  // namespace
}  // namespace platform
