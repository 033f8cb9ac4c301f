#include "platform/qt/QtFrontEnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/DialogUnits.h"
#include "res/DialogTemplate.h"

namespace platform {
namespace {

const std::string kCaption = "《Lumenfall》补丁安装包";
const std::string kNotice = "1.03 - 1.04 更新中请勿强制关闭或进行游戏";
const std::string kBrowse = "浏览";
const std::string kInstall = "安装";
const std::string kExit = "退出";
const std::string kGameNotFound = "找不到游戏或游戏数据已损坏";
const std::string kSucceeded = "安装成功";
const std::string kFailed = "安装失败";
const std::string kConfirmExit = "正在安装，现在退出将导致游戏无法正常运行，是否退出？";
const std::string kChooseFolder = "选择目录";
const std::string kAppName = "updatepatch";

// One QApplication for the whole test program, as a real process has.
class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override { app_ = new QApplication(argc_, argv_); }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  char name_[16] = "updatepatch";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};
const auto* const kQtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Behaves towards the view as the installer's dialog does; `driver` stands for the install.
class FakeDialog : public DialogEvents {
 public:
  explicit FakeDialog(DialogView* view) : view_(view) {}

  std::string registry_dir = "/games/client";
  std::function<bool(FakeDialog&)> driver = [](FakeDialog&) { return true; };
  std::string failure = "版本不符";
  bool abort_requested = false;
  int installs = 0;

  DialogView& view() { return *view_; }

  bool OnInitDialog() override {
    view_->SetCaption(kCaption);
    view_->SetControlText(kIdNotice, kNotice);
    view_->SetControlText(kIdInstall, kInstall);
    view_->SetControlText(kIdBrowse, kBrowse);
    view_->SetControlText(kIdExit, kExit);
    view_->SetControlText(kIdInstallDir, registry_dir);
    return true;
  }
  void OnInstall() override {
    if (view_->ControlText(kIdInstallDir).empty()) {
      view_->ShowMessage(kGameNotFound, kAppName, MessageButtons::kOk);
      return;
    }
    ++installs;
    installing_ = true;
    abort_requested = false;
    view_->EnableControl(kIdInstall, false);
    view_->EnableControl(kIdBrowse, false);
    if (driver(*this)) {
      view_->ShowMessage(kSucceeded, kAppName, MessageButtons::kOk);
      view_->EndDialog(false);
    } else if (abort_requested) {
      view_->EndDialog(true);
    } else {
      view_->ShowMessage(failure, kFailed, MessageButtons::kOk);
    }
    installing_ = false;
    view_->EnableControl(kIdInstall, true);
    view_->EnableControl(kIdBrowse, true);
  }
  void OnExit() override {
    if (!installing_) {
      view_->EndDialog(true);
    } else if (view_->ShowMessage(kConfirmExit, "Warn", MessageButtons::kOkCancel) ==
               MessageResult::kOk) {
      abort_requested = true;
    }
  }
  void OnBrowse() override {
    const std::string dir =
        view_->BrowseForFolder(kChooseFolder, view_->ControlText(kIdInstallDir));
    if (!dir.empty()) view_->SetControlText(kIdInstallDir, dir);
  }

 private:
  DialogView* view_;
  bool installing_ = false;
};

// An install that pumps events like the real one, stopping at its check points when the user
// confirmed Exit. `at_step` runs once, in the middle, as if the user acted then.
std::function<bool(FakeDialog&)> PumpingInstall(std::function<void()> at_step) {
  return [at_step](FakeDialog& d) {
    for (int percent = 0; percent <= 100; percent += 10) {
      d.view().SetProgress(percent);
      d.view().ProcessPendingEvents();
      if (d.abort_requested) return false;
      if (percent == 40 && at_step) at_step();
    }
    return true;
  };
}

struct Box {
  std::string caption, text;
  bool has_cancel;
};

class QtFrontEndTest : public ::testing::Test {
 protected:
  QtFrontEndTest() {
    front_.SetMessageAnswerer([this](QMessageBox& box) {
      boxes_.push_back({box.windowTitle().toStdString(), box.text().toStdString(),
                        box.button(QMessageBox::Cancel) != nullptr});
      if (on_box_) on_box_(box);
      return answers_.empty() ? MessageResult::kOk : Next();
    });
  }

  // Runs the dialog; `user` acts once the window is up, as the person in front of it would.
  int Run(std::function<void()> user) {
    QTimer::singleShot(0, [this, user] {
      EXPECT_TRUE(window().isVisible());
      user();
    });
    return front_.RunModal(&dialog_);
  }

  MessageResult Next() {
    const MessageResult r = answers_.front();
    answers_.erase(answers_.begin());
    return r;
  }

  QDialog& window() { return front_.Window(); }
  template <typename W>
  W* control(int id) {
    return window().findChild<W*>(QStringLiteral("control%1").arg(id));
  }
  void Click(int id) { control<QPushButton>(id)->click(); }
  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &press);
  }

  QtFrontEnd front_{0, nullptr};
  FakeDialog dialog_{&front_};
  std::vector<Box> boxes_;
  std::vector<MessageResult> answers_;
  std::function<void(QMessageBox&)> on_box_;
};

TEST_F(QtFrontEndTest, WindowFollowsTemplateInDialogUnitsOfAChineseFont) {
  const res::DialogTemplate& t = res::MainDialogTemplate();
  EXPECT_EQ(QFontInfo(window().font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
  const DialogUnits units(window().font());
  ASSERT_GT(units.base_x(), 0);
  ASSERT_GT(units.base_y(), 0);
  EXPECT_EQ(window().size(), QSize(units.ToPixelsX(t.width), units.ToPixelsY(t.height)));
  for (const res::DialogControl& c : t.controls) {
    SCOPED_TRACE(c.id);
    QWidget* w = control<QWidget>(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), units.ToPixels(c.x, c.y, c.width, c.height));
  }
  // Tab order: Install, Exit, the edit field, Browse, and round again.
  std::vector<QWidget*> order;
  QWidget* w = control<QWidget>(kIdInstall);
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

TEST_F(QtFrontEndTest, RoundingOfDialogUnits) {
  // 9 point text here is 12 pixels at 96 dpi; the rule must round each coordinate, not truncate.
  const DialogUnits units(window().font());
  for (int du : {1, 2, 3, 50, 295}) {
    SCOPED_TRACE(du);
    EXPECT_EQ(units.ToPixelsX(du), (du * units.base_x() * 2 + 4) / 8);
    EXPECT_EQ(units.ToPixelsY(du), (du * units.base_y() * 2 + 8) / 16);
  }
}

TEST_F(QtFrontEndTest, IdleDialogShowsTheTextsTheDialogSet) {
  const int status = Run([&] {
    EXPECT_EQ(window().windowTitle().toStdString(), kCaption);
    EXPECT_EQ(control<QLabel>(kIdNotice)->text().toStdString(), kNotice);
    EXPECT_EQ(control<QPushButton>(kIdInstall)->text().toStdString(), kInstall);
    EXPECT_EQ(control<QPushButton>(kIdBrowse)->text().toStdString(), kBrowse);
    EXPECT_EQ(control<QPushButton>(kIdExit)->text().toStdString(), kExit);
    EXPECT_EQ(control<QLineEdit>(kIdInstallDir)->text().toStdString(), "/games/client");
    EXPECT_EQ(front_.ControlText(kIdInstallDir), "/games/client");
    EXPECT_EQ(window().focusWidget(), control<QWidget>(kIdInstall));
    // What the user types is what the dialog reads.
    control<QLineEdit>(kIdInstallDir)->setText(QStringLiteral("/opt/游戏"));
    EXPECT_EQ(front_.ControlText(kIdInstallDir), "/opt/游戏");
    Click(kIdExit);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(window().isVisible());
}

TEST_F(QtFrontEndTest, EmptyFieldAsksForTheGameAndStaysOpen) {
  const int status = Run([&] {
    control<QLineEdit>(kIdInstallDir)->clear();
    Key(Qt::Key_Return);  // Enter presses the default button
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, kGameNotFound);
    EXPECT_EQ(boxes_[0].caption, kAppName);
    EXPECT_FALSE(boxes_[0].has_cancel);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(dialog_.installs, 0);
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(QtFrontEndTest, FailedInstallShowsItsBoxAndAllowsAnotherTry) {
  dialog_.driver = [](FakeDialog& d) {
    d.view().SetProgress(30);
    return false;
  };
  const int status = Run([&] {
    Click(kIdInstall);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, kFailed);
    EXPECT_EQ(boxes_[0].text, "版本不符");
    EXPECT_FALSE(boxes_[0].has_cancel);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(control<QWidget>(kIdInstall)->isEnabled());
    EXPECT_TRUE(control<QWidget>(kIdBrowse)->isEnabled());
    EXPECT_EQ(control<QProgressBar>(kIdProgress)->value(), 30);
    Click(kIdInstall);
    EXPECT_EQ(dialog_.installs, 2);
    Click(kIdExit);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(QtFrontEndTest, SuccessShowsItsBoxAndEndsTheRun) {
  bool disabled_during_install = false;
  dialog_.driver = PumpingInstall([&] {
    disabled_during_install =
        !control<QWidget>(kIdInstall)->isEnabled() && !control<QWidget>(kIdBrowse)->isEnabled() &&
        control<QWidget>(kIdExit)->isEnabled() && control<QWidget>(kIdInstallDir)->isEnabled();
  });
  const int status = Run([&] { Click(kIdInstall); });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(disabled_during_install);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, kSucceeded);
  EXPECT_EQ(boxes_[0].caption, kAppName);
  EXPECT_EQ(control<QProgressBar>(kIdProgress)->value(), 100);
  EXPECT_FALSE(window().isVisible());
}

// Exit, Escape and the close box during an install all ask first; OK ends the run at the next
// check point without a failure box, Cancel lets the install go on.
TEST_F(QtFrontEndTest, LeavingDuringAnInstallAsksFirst) {
  struct Case {
    const char* how;
    MessageResult answer;
    int status;
  } cases[] = {
      {"button", MessageResult::kOk, QtFrontEnd::kExitCancelledInstall},
      {"escape", MessageResult::kOk, QtFrontEnd::kExitCancelledInstall},
      {"close", MessageResult::kOk, QtFrontEnd::kExitCancelledInstall},
      {"button", MessageResult::kCancel, 0},
      {"close", MessageResult::kCancel, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + (c.answer == MessageResult::kOk ? " OK" : " Cancel"));
    QtFrontEnd front(0, nullptr);
    FakeDialog dialog(&front);
    std::vector<Box> boxes;
    front.SetMessageAnswerer([&](QMessageBox& box) {
      boxes.push_back({box.windowTitle().toStdString(), box.text().toStdString(),
                       box.button(QMessageBox::Cancel) != nullptr});
      return box.text().toStdString() == kConfirmExit ? c.answer : MessageResult::kOk;
    });
    const std::string how = c.how;
    dialog.driver = PumpingInstall([&] {
      // Posted, so that it arrives through the install's own pumping.
      QTimer::singleShot(0, [&] {
        QDialog& w = front.Window();
        if (how == "button") {
          w.findChild<QPushButton*>(QStringLiteral("control%1").arg(kIdExit))->click();
        } else if (how == "escape") {
          QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QCoreApplication::sendEvent(&w, &press);
        } else {
          w.close();
        }
      });
    });
    QTimer::singleShot(0, [&] {
      front.Window().findChild<QPushButton*>(QStringLiteral("control%1").arg(kIdInstall))->click();
    });
    EXPECT_EQ(front.RunModal(&dialog), c.status);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kConfirmExit);
    EXPECT_EQ(boxes[0].caption, "Warn");
    EXPECT_TRUE(boxes[0].has_cancel);
    if (c.answer == MessageResult::kOk) {
      EXPECT_EQ(boxes.size(), 1u);  // no failure box after an abort
      EXPECT_LT(front.Window().findChild<QProgressBar*>()->value(), 100);
    } else {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text, kSucceeded);
    }
    EXPECT_FALSE(front.Window().isVisible());
  }
}

TEST_F(QtFrontEndTest, BrowseStartsAtTheFieldAndKeepsItWhenCancelled) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("client")));
  const QString start = root.path(), chosen = root.path() + QStringLiteral("/client");
  dialog_.registry_dir = start.toStdString();
  // The chooser runs its own modal loop; the "user" there is a timer set just before.
  auto in_chooser = [&](std::function<void(QFileDialog&)> act) {
    QTimer::singleShot(0, [act] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      act(*chooser);
    });
  };
  const int status = Run([&] {
    in_chooser([&](QFileDialog& chooser) {
      EXPECT_EQ(chooser.windowTitle().toStdString(), kChooseFolder);
      EXPECT_EQ(chooser.directory().absolutePath(), QDir(start).absolutePath());
      EXPECT_TRUE(chooser.testOption(QFileDialog::ShowDirsOnly));
      chooser.reject();
    });
    Click(kIdBrowse);
    EXPECT_EQ(front_.ControlText(kIdInstallDir), start.toStdString());
    in_chooser([&](QFileDialog& chooser) {
      chooser.setDirectory(chosen);
      static_cast<QDialog&>(chooser).accept();  // through the public slot
    });
    Click(kIdBrowse);
    EXPECT_EQ(front_.ControlText(kIdInstallDir), chosen.toStdString());
    Click(kIdExit);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(QtFrontEndTest, ProgressIsPinnedToItsRange) {
  struct Case {
    int given, shown;
  } cases[] = {{0, 0}, {57, 57}, {100, 100}, {-5, 0}, {250, 100}};
  for (const Case& c : cases) {
    front_.SetProgress(c.given);
    EXPECT_EQ(control<QProgressBar>(kIdProgress)->value(), c.shown) << c.given;
  }
}

TEST_F(QtFrontEndTest, ProcessWideBoxesAppearOnlyWhileTheWindowRuns) {
  dialog_.driver = [](FakeDialog&) {
    // The payload reader's boxes carry no caption.
    ShowMessageBox("read compress data error 3", "");
    return false;
  };
  Run([&] {
    Click(kIdInstall);
    Click(kIdExit);
  });
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, "read compress data error 3");
  EXPECT_EQ(boxes_[0].caption, "");
  EXPECT_EQ(boxes_[1].caption, kFailed);
  ShowMessageBox("after the run", "x");  // back on standard error, not a window
  EXPECT_EQ(boxes_.size(), 2u);
}

TEST_F(QtFrontEndTest, IconHoldsTwelveImagesAndDressesTheWindow) {
  QImageReader reader(QStringLiteral(":/updatepatch/updatepatch.ico"));
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  EXPECT_EQ(reader.imageCount(), 12);
  std::vector<std::pair<int, int>> images;  // size, depth
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << i;
    images.emplace_back(image.width(), image.height());
  }
  std::vector<std::pair<int, int>> want;
  for (int size : {48, 32, 24, 16}) want.insert(want.end(), 3, {size, size});
  EXPECT_EQ(images, want);
  for (const QIcon& icon : {window().windowIcon(), QApplication::windowIcon()}) {
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 24, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
}

// Screenshots for the documentation, written only when asked for: UPDATEPATCH_SCREENSHOTS=dir.
class ScreenshotTest : public QtFrontEndTest {
 protected:
  // grab() sees only the client area; a plain title strip shows the caption and icon above it.
  static QImage Framed(QWidget& window) {
    const QPixmap client = window.grab();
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
    const QString path = QString::fromLocal8Bit(std::getenv("UPDATEPATCH_SCREENSHOTS")) + "/" +
                         QString::fromLatin1(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  }
};

TEST_F(ScreenshotTest, WritesIdleInstallingAndFailure) {
  if (std::getenv("UPDATEPATCH_SCREENSHOTS") == nullptr) {
    GTEST_SKIP() << "set UPDATEPATCH_SCREENSHOTS to a folder to write them";
  }
  dialog_.registry_dir = "/home/player/Games/Lumenfall";
  bool failing = false;
  dialog_.driver = [&](FakeDialog& d) {
    d.view().SetProgress(42);
    d.view().ProcessPendingEvents();
    if (!failing) {
      Save(Framed(window()), "screenshot-installing.png");
      return true;
    }
    d.failure = "磁盘写入失败 : \\data\\ui.pak";
    return false;
  };
  on_box_ = [&](QMessageBox& box) {
    if (box.windowTitle().toStdString() != kFailed) return;
    QImage shot = Framed(window());
    QPainter p(&shot);
    const QImage framed = Framed(box);
    p.drawImage((shot.width() - framed.width()) / 2, (shot.height() - framed.height()) / 2, framed);
    p.end();
    Save(shot, "screenshot-failure.png");
  };
  Run([&] {
    Save(Framed(window()), "screenshot-idle.png");
    failing = true;
    Click(kIdInstall);
    failing = false;
    Click(kIdInstall);
  });
}

}  // namespace
}  // namespace platform
