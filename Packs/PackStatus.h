// The status of one read operation of the common pack code: a code and a trail of the failure
// points it passed, innermost first. An empty trail is success. The trail is for developers;
// it is never shown to the user.
#ifndef PACKS_PACKSTATUS_H_
#define PACKS_PACKSTATUS_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "payload/ResultCode.h"

inline constexpr ResultCode kPackZlibFailed = 1;  // zlib failure other than the two below
inline constexpr ResultCode kPackOutOfRange = 2;  // read past the end; zlib's memory error
inline constexpr ResultCode kPackBadData = 7;     // wrong magic or type; zlib data errors

class PackStatus {
 public:
  void Append(int line, const char* file) { trail_.emplace_back(line, file); }
  void Fail(ResultCode code, int line, const char* file) {
    code_ = code;
    Append(line, file);
  }
  bool ok() const { return trail_.empty(); }
  ResultCode code() const { return code_; }
  const std::vector<std::pair<int, const char*>>& trail() const { return trail_; }

 private:
  ResultCode code_ = 0;
  std::vector<std::pair<int, const char*>> trail_;
};

#define PACK_FAIL(status, code) (status).Fail((code), __LINE__, __FILE__)
#define PACK_TRACE(status) (status).Append(__LINE__, __FILE__)

#endif  // PACKS_PACKSTATUS_H_
