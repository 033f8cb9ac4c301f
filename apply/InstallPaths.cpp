/*
 * Splits a name at every '\' or '/' and rejects it on the first parent-like component. A colon
 * anywhere is rejected before any splitting.
 */
#include "apply/InstallPaths.h"

namespace {

bool IsParentComponent(std::string_view component) {
  int dots = 0;
  for (char c : component) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return false;
    }
  }
  // "." has one dot and passes, while "..", ". ." and " .. " fail. "a..b" returns false at 'a' and
  // passes. An empty component has no dots and passes.
  return dots >= 2;
}

bool ComponentsStayInside(std::string_view path) {
  if (path.find(':') != std::string_view::npos) return false;
  while (true) {
    size_t cut = path.find_first_of("\\/");
    if (IsParentComponent(path.substr(0, cut))) return false;
    // The final component, after the last separator, is checked before accepting.
    if (cut == std::string_view::npos) return true;
    path.remove_prefix(cut + 1);
  }
}

}  // namespace

bool IsContainedEntryName(std::string_view name) {
  return !name.empty() && name.front() == '\\' && ComponentsStayInside(name);
}

bool IsContainedFolder(std::string_view folder) {
  return folder.empty() || IsContainedEntryName(folder);
}

bool IsContainedFileName(std::string_view fileName) {
  return !fileName.empty() && fileName.front() != '/' && ComponentsStayInside(fileName);
}
