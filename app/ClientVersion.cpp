#include "app/ClientVersion.h"

#include <cstring>

#include "payload/BinaryFile.h"

ClientVersionResult ReadClientVersion(const std::string& path, std::string* version) {
  if (!platform::Exists(path)) return ClientVersionResult::kNotFound;
  // Read-write without sharing: a file the running game holds open, or a read-only one, is
  // refused here rather than failing later when the new version is recorded.
  BinaryFile file;
  file.Open(path, platform::Access::kReadWrite, platform::Share::kNone,
            platform::Disposition::kOpenExisting);
  if (!file.IsOpen() || file.Size() != kClientVersionFileSize) return ClientVersionResult::kBadFile;
  char field[kClientVersionFieldSize];
  ResultCode code = kResultOk;
  file.Seek(kClientVersionOffset, &code);
  if (code == kResultOk) file.Read(kClientVersionFieldSize, field, &code);
  if (code != kResultOk) return ClientVersionResult::kBadFile;
  version->assign(field, strnlen(field, kClientVersionFieldSize));
  return ClientVersionResult::kOk;
}

void WriteClientVersion(const std::string& path, std::string_view version) {
  BinaryFile file;
  file.Open(path, platform::Access::kWrite, platform::Share::kNone,
            platform::Disposition::kOpenExisting);
  if (!file.IsOpen()) return;
  ResultCode code = kResultOk;
  file.Seek(kClientVersionOffset, &code);
  // A file too short to hold the field would otherwise get the version over its first bytes.
  if (code != kResultOk) return;
  file.WriteFixedText(version, &code);
  // The new version is the install's last word: it must not outlive a power loss less than
  // the packages it describes, which are durable by now.
  if (code == kResultOk) file.Flush();
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a digit run at `*i`, each component kept in 8 bits.
uint32_t ReadComponent(std::string_view text, size_t* i) {
  uint32_t c = 0;
  for (; *i < text.size() && IsDigit(text[*i]); ++*i) c = (c * 10 + (text[*i] - '0')) & 0xFF;
  return c;
}

}  // namespace

uint32_t VersionToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size() || !IsDigit(text[i])) return 0;
  uint32_t value = ReadComponent(text, &i);
  for (int more = 0; more < 3; ++more) {
    if (i + 1 >= text.size() || text[i] != '.' || !IsDigit(text[i + 1])) break;
    ++i;
    value = value * 256 + ReadComponent(text, &i);
  }
  return value;
}

StartStepResult SelectStartStep(std::string_view clientVersion, std::string_view baseVersion,
                                const std::vector<std::string>& versions, size_t* startIndex) {
  // A patch without steps has no list to apply and no version to record.
  if (versions.empty()) return StartStepResult::kNoVersions;
  const uint32_t client = VersionToNumber(clientVersion);
  const uint32_t base = VersionToNumber(baseVersion);
  if (base > client) return StartStepResult::kClientTooOld;
  if (base == client) {
    *startIndex = 0;
    return StartStepResult::kOk;
  }
  for (size_t i = 0; i < versions.size(); ++i) {
    if (VersionToNumber(versions[i]) > client) {
      *startIndex = i;
      return StartStepResult::kOk;
    }
  }
  return StartStepResult::kNothingNewer;
}
