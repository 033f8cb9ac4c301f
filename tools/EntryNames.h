// Names of client files as the stored formats spell them: relative to the game directory,
// Windows-style, "\data\gfx\tex\a.dds". Tree paths on this machine are UTF-8 and use '/'.
#ifndef TOOLS_ENTRYNAMES_H_
#define TOOLS_ENTRYNAMES_H_

#include <string>
#include <string_view>

namespace toolkit {

// Longest name that fits a 260-byte field with its terminator.
inline constexpr size_t kMaxEntryName = 259;
// The suffix under which a patch stores a file's content.
inline constexpr std::string_view kStoredSuffix = ".enz";

// A name the installer accepts and that fits its field once stored: starts with a backslash,
// no empty, "." or ".." components, no '/', ':' or zero byte, at most 259 bytes with the
// suffix of its stored content.
bool IsEntryName(std::string_view name);
// "data/gfx/a.dds" -> "\data\gfx\a.dds"; empty when a component holds a backslash, which the
// name could not tell from a separator.
std::string EntryNameFromRelative(std::string_view relative);
// "\data\gfx\a.dds" -> "data/gfx/a.dds".
std::string RelativeFromEntryName(std::string_view name);

}  // namespace toolkit

#endif  // TOOLS_ENTRYNAMES_H_
