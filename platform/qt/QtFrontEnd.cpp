#include "platform/qt/QtFrontEnd.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/qt/DialogWindow.h"
#include "res/DialogTemplate.h"

namespace platform {
namespace {

// The template names a font that does not exist here; this one has the Chinese glyphs the
// texts need, at the template's size.
QFont DialogFont() {
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPointSize(res::MainDialogTemplate().fontPoints);
  return font;
}

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// Icon 128, drawn by the build and compiled in as a Qt resource.
QIcon InstallerIcon() { return QIcon(QStringLiteral(":/updatepatch/updatepatch.ico")); }

}  // namespace

QtFrontEnd::QtFrontEnd(int argc, char** argv) : argc_(argc) {
  if (QCoreApplication::instance() == nullptr) {
    own_app_ = std::make_unique<QApplication>(argc_, argv);
  }
  // Standard button texts in the user's language, as the system's own boxes would show them.
  translator_ = std::make_unique<QTranslator>();
  if (translator_->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator_.get());
  }
  const QIcon icon = InstallerIcon();
  QApplication::setWindowIcon(icon);
  window_ = std::make_unique<DialogWindow>(DialogFont());
  window_->setWindowIcon(icon);
}

QtFrontEnd::~QtFrontEnd() {
  window_.reset();
  QCoreApplication::removeTranslator(translator_.get());
}

void QtFrontEnd::SetCaption(const std::string& text) { window_->setWindowTitle(ToQt(text)); }

void QtFrontEnd::SetControlText(int id, const std::string& text) {
  QWidget* control = window_->Control(id);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(ToQt(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(ToQt(text));
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(ToQt(text));
  }
}

std::string QtFrontEnd::ControlText(int id) {
  QWidget* control = window_->Control(id);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
  return {};
}

void QtFrontEnd::EnableControl(int id, bool enabled) {
  if (QWidget* control = window_->Control(id)) control->setEnabled(enabled);
}

void QtFrontEnd::SetProgress(int percent) {
  // A position outside the range is pinned to its end, where QProgressBar would ignore it.
  window_->Progress()->setValue(std::clamp(percent, 0, 100));
}

MessageResult QtFrontEnd::ShowMessage(const std::string& text, const std::string& caption,
                                      MessageButtons buttons) {
  const bool ok_cancel = buttons == MessageButtons::kOkCancel;
  QMessageBox box(QMessageBox::NoIcon, ToQt(caption), ToQt(text),
                  ok_cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                  window_->isVisible() ? window_.get() : nullptr);
  box.setFont(window_->font());
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(ok_cancel ? QMessageBox::Cancel : QMessageBox::Ok);
  if (answerer_) {
    QTimer::singleShot(0, &box, [this, &box] {
      const bool cancel = answerer_(box) == MessageResult::kCancel;
      QAbstractButton* button = box.button(cancel ? QMessageBox::Cancel : QMessageBox::Ok);
      (button != nullptr ? button : box.button(QMessageBox::Ok))->click();
    });
  }
  return box.exec() == QMessageBox::Cancel ? MessageResult::kCancel : MessageResult::kOk;
}

std::string QtFrontEnd::BrowseForFolder(const std::string& title, const std::string& start) {
  // No owner, as the original browser had none; being modal to the whole application, it keeps
  // Install and Browse from being pressed again while it is open.
  return QFileDialog::getExistingDirectory(nullptr, ToQt(title), ToQt(start),
                                           QFileDialog::ShowDirsOnly)
      .toStdString();
}

void QtFrontEnd::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void QtFrontEnd::EndDialog(bool cancelled) {
  if (!cancelled) {
    outcome_ = Outcome::kSucceeded;
  } else {
    outcome_ = in_install_ ? Outcome::kCancelledInstall : Outcome::kCancelled;
  }
  window_->End(cancelled ? QDialog::Rejected : QDialog::Accepted);
}

int QtFrontEnd::RunModal(DialogEvents* events) {
  events_ = events;
  outcome_ = Outcome::kRunning;
  // The window tells us about Install only through this wrapper, so that an end from within
  // an install can be told apart from an Exit while idle.
  struct InstallScope final : DialogEvents {
    QtFrontEnd* front;
    bool OnInitDialog() override { return front->events_->OnInitDialog(); }
    void OnInstall() override {
      const bool outer = front->in_install_;
      front->in_install_ = true;
      front->events_->OnInstall();
      front->in_install_ = outer;
    }
    void OnExit() override { front->events_->OnExit(); }
    void OnBrowse() override { front->events_->OnBrowse(); }
  } scope;
  scope.front = this;
  window_->SetEvents(&scope);
  SetMessageBoxHandler(
      [this](const std::string& text, const std::string& caption, MessageButtons buttons) {
        return ShowMessage(text, caption, buttons);
      });

  // An initialisation that returns true leaves the focus to the first tab stop; one that
  // returns false has placed it itself.
  if (events->OnInitDialog()) window_->InstallButton()->setFocus();
  if (outcome_ == Outcome::kRunning) window_->exec();

  SetMessageBoxHandler({});
  window_->SetEvents(nullptr);
  events_ = nullptr;
  return outcome_ == Outcome::kCancelledInstall ? kExitCancelledInstall : 0;
}

QDialog& QtFrontEnd::Window() { return *window_; }

namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool CanConnect(const std::string& socketPath, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (socketPath.size() + offset >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, socketPath.data(), socketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + socketPath.size());
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  ::close(fd);
  return connected;
}

// Qt ends the process when its display cannot be reached; a player whose DISPLAY names a
// server that is gone should get the console instead. Only local X displays are probed.
bool DisplayReachable() {
  if (Variable("QT_QPA_PLATFORM") != nullptr) return true;
  if (const char* wayland = Variable("WAYLAND_DISPLAY")) {
    std::string path = wayland;
    if (path[0] != '/') {
      const char* runtime = Variable("XDG_RUNTIME_DIR");
      if (runtime == nullptr) return false;
      path = std::string(runtime) + "/" + path;
    }
    if (CanConnect(path, false)) return true;
  }
  const char* display = Variable("DISPLAY");
  if (display == nullptr) return false;
  if (display[0] != ':') return true;  // a remote server: let Qt try it
  const std::string number(display + 1, std::strcspn(display + 1, "."));
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return CanConnect(socket, false) || CanConnect(socket, true);
}

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(int argc, char** argv) {
  if (!DisplayReachable()) return nullptr;
  return std::make_unique<QtFrontEnd>(argc, argv);
}

}  // namespace platform
