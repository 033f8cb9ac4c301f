/*
 * Runs each name through all three checks and compares the results with the expected accept or
 * reject for entry, folder and file name.
 */
#include "apply/InstallPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallPathsTest, NamesThatWouldLeaveTheInstallDirectoryAreRefused) {
  struct Case {
    const char* name;
    bool entry, folder, fileName;
  };
  // "" is valid only as a folder. "data\a.dds" is valid only as a file name, since entries and
  // folders must start with '\'. "/etc/passwd" fails as a file name for its leading '/', and
  // "\data\. .\a" fails for its dots-and-blank component.
  const Case cases[] = {
      {"\\data\\a.dds", true, true, true},
      {"\\a..b\\.hidden\\x.txt", true, true, true},
      {"\\.\\a", true, true, true},
      {"", false, true, false},
      {"data\\a.dds", false, false, true},
      {"\\..\\a", false, false, false},
      {"\\data\\..\\..\\a", false, false, false},
      {"\\data/../a", false, false, false},
      {"\\data\\..", false, false, false},
      {"\\data\\. .\\a", false, false, false},
      {"\\C:\\Windows", false, false, false},
      {"C:\\Windows", false, false, false},
      {"/etc/passwd", false, false, false},
      {"..", false, false, false},
      {"..\\x.pak", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsContainedEntryName(c.name), c.entry) << c.name;
    EXPECT_EQ(IsContainedFolder(c.name), c.folder) << c.name;
    EXPECT_EQ(IsContainedFileName(c.name), c.fileName) << c.name;
  }
}

}  // namespace
