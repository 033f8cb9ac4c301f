// The client version file "config.patch" (100 bytes, version text in the 50-byte field at
// offset 50), version texts as numbers, and the choice of the first version step to apply.
#ifndef APP_CLIENTVERSION_H_
#define APP_CLIENTVERSION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint64_t kClientVersionFileSize = 100;
inline constexpr uint64_t kClientVersionOffset = 50;
inline constexpr uint32_t kClientVersionFieldSize = 50;

enum class ClientVersionResult { kOk, kNotFound, kBadFile };

// kNotFound when nothing exists at `path`; kBadFile when it cannot be opened for reading and
// writing without sharing, is not exactly 100 bytes, or its version field cannot be read.
ClientVersionResult ReadClientVersion(const std::string& path, std::string* version);
// Writes the version field (text and terminator). Reports nothing, as the caller has no use
// for a failure here; the file keeps its size.
void WriteClientVersion(const std::string& path, std::string_view version);

// Each dot-separated decimal component (at most four) takes 8 bits; the first ends up in the
// highest byte used. Leading blanks are skipped; a text without a leading digit gives 0.
uint32_t VersionToNumber(std::string_view text);

enum class StartStepResult { kOk, kClientTooOld, kNothingNewer, kNoVersions };

// Chooses the index of the first version step the client still needs. An empty version list
// is a broken payload and gives kNoVersions whatever the versions say.
StartStepResult SelectStartStep(std::string_view clientVersion, std::string_view baseVersion,
                                const std::vector<std::string>& versions, size_t* startIndex);

#endif  // APP_CLIENTVERSION_H_
