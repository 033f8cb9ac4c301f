// Message boxes for code that has no window of its own. The front end in charge installs a
// handler; until one does, a box is written to standard error as "[caption] text".
#ifndef PLATFORM_MESSAGEBOX_H_
#define PLATFORM_MESSAGEBOX_H_

#include <functional>
#include <string>

namespace platform {

enum class MessageButtons { kOk, kOkCancel };
enum class MessageResult { kOk, kCancel };

using MessageBoxHandler = std::function<MessageResult(
    const std::string& text, const std::string& caption, MessageButtons buttons)>;

// Replaces the handler; an empty handler restores the standard-error default.
void SetMessageBoxHandler(MessageBoxHandler handler);
MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons = MessageButtons::kOk);

}  // namespace platform

#endif  // PLATFORM_MESSAGEBOX_H_
