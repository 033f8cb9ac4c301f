/*
 * Tests layout parsing, the version filtering of PackagesAt, FindPackage's routing, and
 * CheckNoClash's refusals against small inline layouts.
 */
#include "tools/Layout.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

TEST(LayoutTest, ParsesPackagesCommentsAndFirstVersions) {
  Layout layout;
  // The input mixes a comment-only line, a blank line, leading spaces and trailing comments, none
  // of which may yield a package.
  ASSERT_TRUE(Layout::Parse("# client layout\n"
                            "package \\data\\gfx.pak 1   # deflated\n"
                            "\n"
                            "  package \\top.pak 0\n"
                            "package \\data\\sound.pak 0 1.05\n",
                            &layout)
                  .ok());
  ASSERT_EQ(layout.packages().size(), 3u);
  const PackageSpec& gfx = layout.packages()[0];
  EXPECT_EQ(gfx.folder, "\\data");
  EXPECT_EQ(gfx.fileName, "gfx.pak");
  EXPECT_EQ(gfx.stem, "\\data\\gfx");
  EXPECT_EQ(gfx.flag, 1);
  // A package at the top has an empty folder, while its stem keeps the leading backslash.
  EXPECT_EQ(layout.packages()[1].folder, "");
  EXPECT_EQ(layout.packages()[1].stem, "\\top");
  EXPECT_EQ(layout.packages()[2].since, "1.05");

  // Versions compare as numbers: 1.5 is 1.05.
  EXPECT_EQ(layout.PackagesAt("1.04").size(), 2u);
  // At "1.04" the "1.05" package is absent, so only two of the three packages remain.
  EXPECT_EQ(layout.PackagesAt("1.5").size(), 3u);
  // "1.10" lies after "1.05", so the package is present there.
  EXPECT_EQ(layout.PackagesAt("1.10").size(), 3u);
}

TEST(LayoutTest, RefusesMalformedLines) {
  // Each text is parsed on its own. The last has two lines, and the second fails the stem
  // duplicate check.
  const char* bad[] = {
      "pakage \\a.pak 1",                      // unknown keyword
      "package \\a.pak",                       // no storage mode
      "package \\a.pak 2",                     // storage mode out of range
      "package a.pak 1",                       // not rooted
      "package \\data\\..\\a.pak 1",           // leaves the game directory
      "package \\data\\gfx 1",                 // no extension
      "package \\.pak 1",                      // no name before the extension
      "package \\a.pak 1 v1",                  // version must start with a digit
      "package \\a.pak 1 1.0 more",            // trailing word
      "package \\a.pak 1\npackage \\a.pak 0",  // named twice
  };
  for (const char* text : bad) {
    Layout layout;
    const Status status = Layout::Parse(text, &layout);
    EXPECT_FALSE(status.ok()) << text;
    // Every refusal carries LineError's "layout line" prefix.
    EXPECT_NE(status.message().find("layout line"), std::string::npos) << status.message();
  }
}

TEST(LayoutTest, RoutesAsTheInstallerDoes) {
  Layout layout;
  // The longer stem comes first, so the more specific package wins where both match.
  ASSERT_TRUE(Layout::Parse("package \\data\\items.pak 0\npackage \\data.pak 1\n", &layout).ok());
  const auto& packages = layout.packages();
  EXPECT_EQ(FindPackage(packages, "\\data\\items\\sword.txt"), 0);  // the earlier one wins
  EXPECT_EQ(FindPackage(packages, "\\data\\items.txt"), 1);
  // After "\data\items" comes 'x', not a backslash, so the name falls through to "\data".
  EXPECT_EQ(FindPackage(packages, "\\data\\itemsx\\a.txt"), 1);
  EXPECT_EQ(FindPackage(packages, "\\DATA\\items\\sword.txt"), -1);  // case-sensitive
  // With no backslash after the stem, the name stays a loose file.
  EXPECT_EQ(FindPackage(packages, "\\data"), -1);

  EXPECT_FALSE(CheckNoClash({"\\data\\items.pak"}, packages).ok());
  // The ".bak" backup beside a package path also counts as a clash.
  EXPECT_FALSE(CheckNoClash({"\\data\\items.bak"}, packages).ok());
  EXPECT_TRUE(CheckNoClash({"\\data\\items.txt"}, packages).ok());
}

}  // namespace
}  // namespace toolkit
