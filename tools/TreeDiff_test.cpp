/*
 * Tests DiffTrees and ClientTree::Scan on small trees written into a temporary directory. The
 * fixture writes files into the "old" and "new" subtrees, scans both, parses a layout, and diffs
 * them with the package lists the layout gives for two version strings. The result is a map from
 * name to op. Expected names use backslashes and a leading backslash, whatever separator the files
 * were written with.
 */
#include "tools/TreeDiff.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <map>

#include "builder/TestDir.h"
#include "platform/File.h"

namespace toolkit {
namespace {

class TreeDiffTest : public TestDir {
 protected:
  // Creates the parent folders first, so a relative path may name folders that do not exist yet.
  // An ASSERT failure returns only from this helper; the calling test keeps running.
  void Write(const std::string& tree, const std::string& relative, const std::string& text) {
    const boost::filesystem::path path = boost::filesystem::path(At(tree)) / relative;
    ASSERT_TRUE(platform::CreateDirectories(path.parent_path().string()));
    ASSERT_TRUE(WriteWholeFile(path.string(), std::vector<uint8_t>(text.begin(), text.end())));
  }
  // Always scans "old" and "new"; before and after are version strings that pick the package
  // lists, not folder names. Because the changes are keyed by name, a duplicate name in them would
  // collapse to its last op.
  std::map<std::string, char> Diff(const std::string& layoutText, const std::string& before,
                                   const std::string& after, TreeDiff* diff) {
    Layout layout;
    EXPECT_TRUE(Layout::Parse(layoutText, &layout).ok());
    ClientTree a, b;
    EXPECT_TRUE(ClientTree::Scan(At("old"), &a).ok());
    EXPECT_TRUE(ClientTree::Scan(At("new"), &b).ok());
    EXPECT_TRUE(DiffTrees(a, layout.PackagesAt(before), b, layout.PackagesAt(after), diff).ok());
    std::map<std::string, char> ops;
    for (const TreeChange& change : diff->changes) ops[change.name] = change.op;
    return ops;
  }
};

TEST_F(TreeDiffTest, ListsAddedChangedAndRemovedFiles) {
  Write("old", "data/gfx/same.dds", "same");
  Write("old", "data/gfx/edit.dds", "abcd");
  Write("old", "data/gfx/gone.dds", "x");
  Write("old", "readme.txt", "moves into the package folder");
  Write("old", "data/gfx/out.dds", "moves out");
  Write("new", "data/gfx/same.dds", "same");
  Write("new", "data/gfx/edit.dds", "abce");  // same size, other bytes
  Write("new", "data/gfx/empty.dds", "");
  Write("new", "data/gfx/readme.txt", "moves into the package folder");
  Write("new", "out.dds", "moves out");
  Write("new", "说明/中文.txt", "新");

  TreeDiff diff;
  // A file with equal bytes inside an existing package is left out entirely. A file that changes
  // folder shows as '-' under its old name and '+' under its new one. An empty file still counts
  // as added.
  const auto ops = Diff("package \\data\\gfx.pak 1\n", "1.0", "1.1", &diff);
  const std::map<std::string, char> expected = {
      {"\\data\\gfx\\edit.dds", '*'},
      {"\\data\\gfx\\gone.dds", '-'},
      {"\\data\\gfx\\empty.dds", '+'},
      {"\\readme.txt", '-'},
      {"\\data\\gfx\\readme.txt", '+'},
      {"\\data\\gfx\\out.dds", '-'},
      {"\\out.dds", '+'},
      {"\\说明\\中文.txt", '+'},
  };
  EXPECT_EQ(ops, expected);
  EXPECT_TRUE(diff.stranded.empty());
}

TEST_F(TreeDiffTest, NewPackageTakesOverItsFolderAndStrandsTheLooseCopies) {
  Write("old", "data/sound/keep.wav", "k");
  Write("old", "data/sound/drop.wav", "d");
  Write("new", "data/sound/keep.wav", "k");
  Write("new", "data/sound/add.wav", "a");

  TreeDiff diff;
  // The expected ops show the package present at 1.1 but not at 1.0. keep.wav therefore becomes
  // '*' despite equal bytes, and both loose copies are stranded, listed in name order.
  const auto ops = Diff("package \\data\\sound.pak 0 1.1\n", "1.0", "1.1", &diff);
  const std::map<std::string, char> expected = {{"\\data\\sound\\keep.wav", '*'},
                                                {"\\data\\sound\\drop.wav", '-'},
                                                {"\\data\\sound\\add.wav", '+'}};
  EXPECT_EQ(ops, expected);
  EXPECT_EQ(diff.stranded,
            (std::vector<std::string>{"\\data\\sound\\drop.wav", "\\data\\sound\\keep.wav"}));
}

// Every Scan refusal below is checked against a fresh folder. The last case shows that res.pak is
// refused only at the top of the tree.
TEST_F(TreeDiffTest, ScanRefusesNamesTheClientCannotHold) {
  ClientTree tree;
  Write("a", "data/x.txt", "1");
  Write("a", "data/y.txt", "2");
  // The file layer folds letter case onto existing names, so the twin is made by renaming.
  boost::filesystem::rename(At("a") + "/data/y.txt", At("a") + "/data/X.txt");
  EXPECT_FALSE(ClientTree::Scan(At("a"), &tree).ok());  // differ only in letter case
  Write("b", "res.pak", "");
  EXPECT_FALSE(ClientTree::Scan(At("b"), &tree).ok());
  Write("d", "dir/" + std::string(248, 'n') + ".txt", "");  // no room for ".enz" in 259 bytes
  EXPECT_FALSE(ClientTree::Scan(At("d"), &tree).ok());
  EXPECT_FALSE(ClientTree::Scan(At("missing"), &tree).ok());
  Write("e", "sub/res.pak", "fine below the top");
  EXPECT_TRUE(ClientTree::Scan(At("e"), &tree).ok());
}

}  // namespace
}  // namespace toolkit
