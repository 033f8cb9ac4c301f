#include "platform/qt/DialogWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/qt/DialogUnits.h"
#include "res/DialogTemplate.h"

namespace platform {

DialogWindow::DialogWindow(const QFont& font)
    // A normal top-level window rather than a dialog-type one, so that task bars list it as the
    // application's window; title, system menu and close box, but no minimise or maximise box.
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  const res::DialogTemplate& layout = res::MainDialogTemplate();
  setFont(font);
  const DialogUnits units(font);
  setFixedSize(units.ToPixelsX(layout.width), units.ToPixelsY(layout.height));

  QWidget* previous = nullptr;
  for (const res::DialogControl& c : layout.controls) {
    QWidget* widget = nullptr;
    switch (c.kind) {
      case res::ControlKind::kDefaultPushButton:
      case res::ControlKind::kPushButton: {
        auto* button = new QPushButton(this);
        button->setDefault(c.kind == res::ControlKind::kDefaultPushButton);
        widget = button;
        break;
      }
      case res::ControlKind::kEdit:
        widget = new QLineEdit(this);
        break;
      case res::ControlKind::kProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);  // the original bar shows no percentage
        widget = bar;
        break;
      }
      case res::ControlKind::kStaticText: {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        widget = label;
        break;
      }
    }
    widget->setGeometry(units.ToPixels(c.x, c.y, c.width, c.height));
    widget->setObjectName(QStringLiteral("control%1").arg(c.id));
    if ((c.styles & res::kStyleTabStop) != 0) {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previous != nullptr) setTabOrder(previous, widget);
      previous = widget;
    } else {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    switch (c.id) {
      case kIdInstall:
        install_ = static_cast<QPushButton*>(widget);
        break;
      case kIdExit:
        exit_ = static_cast<QPushButton*>(widget);
        break;
      case kIdInstallDir:
        install_dir_ = static_cast<QLineEdit*>(widget);
        break;
      case kIdBrowse:
        browse_ = static_cast<QPushButton*>(widget);
        break;
      case kIdProgress:
        progress_ = static_cast<QProgressBar*>(widget);
        break;
      case kIdNotice:
        notice_ = widget;
        break;
    }
  }

  connect(install_, &QPushButton::clicked, this, [this] {
    if (events_ != nullptr) events_->OnInstall();
  });
  connect(exit_, &QPushButton::clicked, this, [this] { Exit(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    if (events_ != nullptr) events_->OnBrowse();
  });
}

QWidget* DialogWindow::Control(int id) const {
  switch (id) {
    case kIdInstall:
      return install_;
    case kIdExit:
      return exit_;
    case kIdInstallDir:
      return install_dir_;
    case kIdBrowse:
      return browse_;
    case kIdProgress:
      return progress_;
    case kIdNotice:
      return notice_;
    default:
      return nullptr;
  }
}

void DialogWindow::End(int result) {
  ending_ = true;  // the close this brings about is ours, not the user's
  done(result);
  ending_ = false;
}

void DialogWindow::reject() { Exit(); }

void DialogWindow::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  event->ignore();
  Exit();
}

void DialogWindow::Exit() {
  if (events_ != nullptr) events_->OnExit();
}

}  // namespace platform
