// Checks that names taken from a patch or from the client manifest stay inside the install
// directory once appended to it. Both separators count, since the file layer maps '\' to '/'.
// Refused: a ".." component (or one of dots and blanks only that Windows would read as ".."),
// a drive or stream colon anywhere, and a name that does not start as its stored form says.
#ifndef APPLY_INSTALLPATHS_H_
#define APPLY_INSTALLPATHS_H_

#include <string_view>

// A file entry's name: "\dir\file", starting with a backslash.
bool IsContainedEntryName(std::string_view name);
// A folder relative to the install directory: empty, or starting with a backslash.
bool IsContainedFolder(std::string_view folder);
// A package's file name, appended after a backslash: not empty, not absolute.
bool IsContainedFileName(std::string_view fileName);

#endif  // APPLY_INSTALLPATHS_H_
