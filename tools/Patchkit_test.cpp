/*
 * Drives RunPatchkit end to end on three generated client trees (1.03, 1.04, 1.05) sharing one
 * layout, capturing out and err in string streams. The install test builds a patch and runs the
 * real installer binary on clients built from 1.03 and from 1.04. It then compares each result
 * with a client built directly from 1.05. The other tests check the inspect and inspect-patch text
 * and the per-step counts a patch build prints. They also check that usage errors exit 2 with the
 * help while failing operations exit 1 with a reason.
 */
#include "tools/Patchkit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <sstream>

#include "builder/TestDir.h"
#include "platform/File.h"

namespace toolkit {
namespace {

namespace fs = boost::filesystem;

// Three versions of a small client: packages of both storage modes, a package that 1.05 adds
// over a folder of loose files, files moving into and out of package folders, an empty file
// and Chinese names.
class PatchkitTest : public TestDir {
 protected:
  // gfx is deflated and ui stored. sound is stored but becomes a package only in 1.05, so before
  // that the data/sound files are loose. This is what moves keep.wav and drop.wav between
  // versions.
  void SetUp() override {
    TestDir::SetUp();
    Put("layout.txt", Bytes("# test client\n"
                            "package \\data\\gfx.pak 1\n"
                            "package \\data\\ui.pak 0\n"
                            "package \\data\\sound.pak 0 1.05   # new in 1.05\n"));
    const std::string big(300000, 'b');  // several loose-file chunks
    Tree("1.03", {{"data/gfx/tex/a.dds", "a1"},
                  {"data/gfx/b.dds", "b"},
                  {"data/gfx/c.dds", "moves out of the package in 1.05"},
                  {"data/ui/界面.txt", "ui"},
                  {"data/sound/keep.wav", "stays loose until 1.05"},
                  {"data/sound/drop.wav", "removed in 1.05"},
                  {"readme.txt", "moves into the package in 1.04"},
                  {"bin/说明.txt", "旧"},
                  {"big.bin", big}});
    // Against 1.03 this tree adds empty.dds, data/gfx/readme.txt and docs/temp.txt. It changes
    // a.dds, 说明.txt and big.bin, and removes b.dds and the root readme.txt. No package is new and
    // no file changes location, so the step reports 3 added, 3 changed, 2 removed and 0 new
    // packages.
    Tree("1.04", {{"data/gfx/tex/a.dds", "a2 longer content"},
                  {"data/gfx/c.dds", "moves out of the package in 1.05"},
                  {"data/gfx/empty.dds", ""},
                  {"data/gfx/readme.txt", "moves into the package in 1.04"},
                  {"data/ui/界面.txt", "ui"},
                  {"data/sound/keep.wav", "stays loose until 1.05"},
                  {"data/sound/drop.wav", "removed in 1.05"},
                  {"bin/说明.txt", "新"},
                  {"docs/temp.txt", "added in 1.04, removed in 1.05"},
                  {"big.bin", big + "x"}});
    // Against 1.04, sound.pak appears, so keep.wav and drop.wav change location. c.dds leaves the
    // gfx folder for the root, docs/temp.txt disappears, and new.wav lands in the new package.
    Tree("1.05", {{"data/gfx/tex/a.dds", "a3"},
                  {"c.dds", "moves out of the package in 1.05"},
                  {"data/gfx/empty.dds", ""},
                  {"data/gfx/readme.txt", "moves into the package in 1.04"},
                  {"data/ui/界面.txt", "ui changed"},
                  {"data/sound/keep.wav", "stays loose until 1.05"},
                  {"data/sound/new.wav", "new in the new package"},
                  {"bin/说明.txt", "新"},
                  {"big.bin", big + "y"}});
  }

  static std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  // Writes each file under tree-VERSION, creating parent folders first. A failed ASSERT here only
  // returns from this helper, not from the calling test.
  void Tree(const std::string& version,
            const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [relative, text] : files) {
      const fs::path path = fs::path(At("tree-" + version)) / relative;
      ASSERT_TRUE(platform::CreateDirectories(path.parent_path().string()));
      ASSERT_TRUE(WriteWholeFile(path.string(), Bytes(text)));
    }
  }

  // Clears both streams so each assertion sees only this run's output.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunPatchkit(args, out_, err_);
  }
  // extra carries a variant's package code, program id or manifest version, which must match the
  // options its patch is built with.
  int BuildClient(const std::string& version, const std::string& dir,
                  const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"client",   "--tree",         At("tree-" + version),
                                     "--layout", At("layout.txt"), "--version",
                                     version,    "--out",          At(dir)};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  // Every patch here takes 1.03 through 1.04 to 1.05 and is written to patch.bin, the file Install
  // runs.
  int BuildPatch(const std::string& installer, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"patch",
                                     "--installer",
                                     installer,
                                     "--base",
                                     At("tree-1.03"),
                                     "--base-version",
                                     "1.03",
                                     "--step",
                                     "1.04=" + At("tree-1.04"),
                                     "--step",
                                     "1.05=" + At("tree-1.05"),
                                     "--layout",
                                     At("layout.txt"),
                                     "--out",
                                     At("patch.bin")};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  // Runs the patch installer on `dir` without a window; its exit status.
  int Install(const std::string& dir, std::string* output) {
    // Sets UPDATEPATCH_REGISTRY to a path in the test folder and sends all installer output to a
    // log that becomes *output. Reading stdin from /dev/null means a prompt cannot block the run.
    // Single quotes keep paths with spaces as one shell word.
    const std::string log = At("install.log");
    const std::string command = "UPDATEPATCH_REGISTRY='" + At("no-registry") + "' '" +
                                At("patch.bin") + "' --console --dir '" + At(dir) + "' >'" + log +
                                "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    std::vector<uint8_t> bytes;
    ReadWholeFile(log, &bytes);
    output->assign(bytes.begin(), bytes.end());
    // A run ended by a signal gives -1, so it cannot pass as exit 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::ostringstream out_, err_;
};

// The installer cannot remove a loose file whose folder became a package: the old copy stays,
// whether the package took the file over or the step removed it.
constexpr char kStrandedCopy[] =
    "loose file \\data\\sound\\drop.wav: only in the first client\n"
    "loose file \\data\\sound\\keep.wav: only in the first client\n";

// Skipped unless the build defines UPDATEPATCH_BINARY and that file exists.
TEST_F(PatchkitTest, InstalledPatchGivesTheNewestClient) {
#ifndef UPDATEPATCH_BINARY
  GTEST_SKIP() << "the installer is not part of this build";
#else
  if (!fs::exists(UPDATEPATCH_BINARY)) GTEST_SKIP() << "the installer is not built";
  struct Variant {
    std::string code;
    std::vector<std::string> client, patch;
  };
  // Three client/patch option pairs: a package code with a program id; kind 1 with the .inf form
  // and manifest version 2, which must carry no package code; and list type 2. code is what
  // compare needs to read the packages.
  const Variant variants[] = {
      {"K0de",
       {"--package-code", "K0de", "--program-id", "VSPR"},
       {"--package-code", "K0de", "--program-id", "VSPR"}},
      {"",
       {"--manifest-version", "2"},
       {"--kind", "1", "--form", "inf", "--manifest-version", "2"}},
      {"", {"--program-id", "VSPR"}, {"--program-id", "VSPR", "--list-type", "2"}},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(::testing::PrintToString(variant.patch));
    // BuildClient needs an absent or empty output folder, so the previous variant's clients are
    // cleared.
    for (const char* dir : {"game", "game-1.04", "expected"}) fs::remove_all(At(dir));
    ASSERT_EQ(BuildPatch(UPDATEPATCH_BINARY, variant.patch), kExitOk) << err_.str();
    // keep.wav is loose in 1.04 and falls inside sound.pak's folder in 1.05, so the build must
    // warn about it.
    EXPECT_NE(err_.str().find("\\data\\sound\\keep.wav stays on the client"), std::string::npos);
    ASSERT_EQ(BuildClient("1.05", "expected", variant.client), kExitOk) << err_.str();
    // compare[1] is filled in for each start. The package code is passed even when empty, and
    // Parse takes the empty next argument as its value.
    std::vector<std::string> compare = {"compare", "", At("expected"), "--package-code",
                                        variant.code};

    for (const char* start : {"1.03", "1.04"}) {
      const std::string dir = std::string(start) == "1.03" ? "game" : "game-1.04";
      compare[1] = At(dir);
      ASSERT_EQ(BuildClient(start, dir, variant.client), kExitOk) << err_.str();
      std::string output;
      // Install must succeed, and compare must still exit 1 with exactly the stranded copies as
      // differences. Any other difference line means the patch produced a wrong file.
      EXPECT_EQ(Install(dir, &output), 0) << output;
      EXPECT_EQ(Run(compare), kExitFailed) << err_.str();
      EXPECT_EQ(out_.str(), kStrandedCopy) << "from " << start << "\n" << output;
    }
  }
#endif
}

TEST_F(PatchkitTest, InspectShowsClientAndPatch) {
  // Expects 3 packages because 1.05 is the first version that includes sound.pak. a.dds holds
  // "a3", size 2. 界面.txt holds "ui changed", 10 bytes, and ui.pak stores its entries, so the
  // stored size is also 10.
  ASSERT_EQ(BuildClient("1.05", "game", {"--package-code", "abc", "--program-id", "VSPR"}), kExitOk)
      << err_.str();
  ASSERT_EQ(Run({"inspect", At("game"), "--package-code", "abc"}), kExitOk) << err_.str();
  const std::string text = out_.str();
  for (const char* expected :
       {"version 1.05", "manifest res.pak version 3", "\"VSPR\" (56 53 50 52)", "3 packages",
        "package \\data\\gfx.pak", "storage mode 1 (deflated), state clean",
        "storage mode 0 (stored)", "\\tex\\a.dds  size 2", "\\界面.txt  size 10  stored 10",
        "\\new.wav"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Another package code cannot read the directories, but the report still comes.
  ASSERT_EQ(Run({"inspect", At("game"), "--package-code", "xyz"}), kExitOk);
  EXPECT_NE(out_.str().find("another package code"), std::string::npos) << out_.str();

  // The installer is never run here, so any bytes will do: the patch is a copy of them with the
  // payload appended.
  const std::string installer = Put("installer", Bytes("an executable image"));
  ASSERT_EQ(BuildPatch(installer, {"--package-code", "abc"}), kExitOk) << err_.str();
  EXPECT_NE(out_.str().find("1.04: 3 added, 3 changed, 2 removed, 0 new packages"),
            std::string::npos)
      << out_.str();
  ASSERT_EQ(Run({"inspect-patch", At("patch.bin")}), kExitOk) << err_.str();
  const std::string patch = out_.str();
  // \c.dds is a loose file that 1.05 adds. docs/temp.txt is added by 1.04 and removed by 1.05, so
  // both its records appear.
  for (const char* expected :
       {"kind 2", "need version 1.03", "versions 1.04 1.05", "package code \"abc\"",
        "\\res.pak.enz", "\\1.04.lst", "new package \\data\\sound.pak storage mode 0",
        "+ \\docs\\temp.txt", "- \\docs\\temp.txt", "* \\bin\\说明.txt", "+ \\c.dds"}) {
    EXPECT_NE(patch.find(expected), std::string::npos) << expected << "\n" << patch;
  }
  // Removed again in 1.05, the file needs no stored content.
  EXPECT_EQ(patch.find("\\docs\\temp.txt.enz"), std::string::npos);
}

TEST_F(PatchkitTest, UsageErrorsExitWithTwo) {
  // Each case fails either in Parse (missing, unknown or repeated option, missing value, wrong
  // positional count) or in a runner's own value checks (--program-id length, --manifest-version,
  // --step without '=', --kind, --form). Both paths end with the help text on err.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"client", "--tree", "t", "--layout", "l", "--version", "1.0"},  // no --out
      {"client", "--tree", "t", "--layout", "l", "--version", "1.0", "--out", "o", "--bogus", "1"},
      {"client", "--tree", "t", "--layout", "l", "--version", "1.0", "--out", "o", "--out", "p"},
      {"client", "--tree", "t", "--layout", "l", "--version", "1.0", "--out", "o", "--program-id",
       "TOOLONG"},
      {"client", "--tree", "t", "--layout", "l", "--version", "1.0", "--out", "o",
       "--manifest-version", "1"},
      {"client", "--tree"},
      {"patch", "--installer", "i", "--base", "b", "--base-version", "1", "--step", "2", "--layout",
       "l", "--out", "o"},
      {"patch", "--installer", "i", "--base", "b", "--base-version", "1", "--step", "2=d",
       "--layout", "l", "--out", "o", "--kind", "3"},
      {"patch", "--installer", "i", "--base", "b", "--base-version", "1", "--step", "2=d",
       "--layout", "l", "--out", "o", "--form", "zip"},
      {"inspect"},
      {"inspect", "a", "b"},
      {"compare", "a"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), kExitUsage) << ::testing::PrintToString(args);
    EXPECT_NE(err_.str().find("usage: patchkit"), std::string::npos) << err_.str();
  }
  // --help alone writes the top-level usage to out with exit 0. "patch --help" shows the patch
  // command's own options.
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(out_.str().find("inspect-patch"), std::string::npos);
  EXPECT_EQ(Run({"patch", "--help"}), kExitOk);
  EXPECT_NE(out_.str().find("--list-type"), std::string::npos);
}

TEST_F(PatchkitTest, FailuresExitWithOneAndSayWhy) {
  const std::string installer = Put("installer", Bytes("image"));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each case parses cleanly but the operation fails: versions out of order, a kind-1 patch given
  // a package code, a missing installer, base tree or layout, a version not starting with a digit,
  // an output folder that holds files, a folder without res.pak, and a file without a payload.
  const Case cases[] = {
      {{"patch", "--installer", installer, "--base", At("tree-1.04"), "--base-version", "1.04",
        "--step", "1.03=" + At("tree-1.03"), "--layout", At("layout.txt"), "--out", At("p")},
       "must be newer"},
      {{"patch", "--installer", installer, "--base", At("tree-1.03"), "--base-version", "1.03",
        "--step", "1.04=" + At("tree-1.04"), "--layout", At("layout.txt"), "--out", At("p"),
        "--kind", "1", "--package-code", "abc"},
       "kind-1"},
      {{"patch", "--installer", At("no-installer"), "--base", At("tree-1.03"), "--base-version",
        "1.03", "--step", "1.04=" + At("tree-1.04"), "--layout", At("layout.txt"), "--out",
        At("p")},
       "cannot write"},
      {{"patch", "--installer", installer, "--base", At("no-tree"), "--base-version", "1.03",
        "--step", "1.04=" + At("tree-1.04"), "--layout", At("layout.txt"), "--out", At("p")},
       "not a folder"},
      {{"client", "--tree", At("tree-1.03"), "--layout", At("no-layout"), "--version", "1.03",
        "--out", At("g")},
       "layout"},
      {{"client", "--tree", At("tree-1.03"), "--layout", At("layout.txt"), "--version", "x1",
        "--out", At("g")},
       "must start with a digit"},
      {{"client", "--tree", At("tree-1.03"), "--layout", At("layout.txt"), "--version", "1.03",
        "--out", At("tree-1.04")},
       "not an empty folder"},
      {{"inspect", At("tree-1.03")}, "no readable res.pak"},
      {{"inspect-patch", installer}, "no valid patch payload"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), kExitFailed) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  // None of the failed patch builds may leave an output file behind.
  EXPECT_FALSE(fs::exists(At("p")));
}

}  // namespace
}  // namespace toolkit
