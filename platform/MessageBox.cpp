/*
 * Shows a message box through the installed handler; with no handler installed it prints
 * "[caption] text" to standard error and answers kOk, even when kOkCancel was asked for.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons) {
  if (Handler()) return Handler()(text, caption, buttons);
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return MessageResult::kOk;
}

}  // namespace platform
