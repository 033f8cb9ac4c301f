/*
 * Converts between '/'-separated relative paths and backslash entry names, and checks names
 * against the installer's rules.
 */
#include "tools/EntryNames.h"

#include <algorithm>

#include "apply/InstallPaths.h"

namespace toolkit {

bool IsEntryName(std::string_view name) {
  // A size below 2 rejects "" and a lone "\". With the 4-byte ".enz" suffix, names of up to 255
  // bytes pass.
  if (name.size() < 2 || name.size() + kStoredSuffix.size() > kMaxEntryName) return false;
  if (!IsContainedEntryName(name)) return false;
  // The two-byte view includes the zero byte, which a plain literal would cut off.
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return false;
  std::string_view rest = name.substr(1);
  while (true) {
    const size_t cut = rest.find('\\');
    const std::string_view component = rest.substr(0, cut);
    // Walks the components after the leading backslash: "\a\\b" and a trailing "\a\" each yield an
    // empty component.
    if (component.empty() || component == ".") return false;
    if (cut == std::string_view::npos) return true;
    rest.remove_prefix(cut + 1);
  }
}

std::string EntryNameFromRelative(std::string_view relative) {
  if (relative.find('\\') != std::string_view::npos) return {};
  std::string name(1, '\\');
  name.append(relative);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::string RelativeFromEntryName(std::string_view name) {
  // Strips at most one leading backslash, so "\a" gives "a" and "a\b" gives "a/b".
  std::string relative(name.substr(name.empty() || name[0] != '\\' ? 0 : 1));
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return relative;
}

}  // namespace toolkit
