// The outcome of a toolkit operation: success, or a failure with a message for the release
// engineer. Operations report one instead of throwing.
#ifndef TOOLS_STATUS_H_
#define TOOLS_STATUS_H_

#include <string>
#include <utility>

namespace toolkit {

class Status {
 public:
  static Status OK() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace toolkit

#endif  // TOOLS_STATUS_H_
