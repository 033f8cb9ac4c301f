// End-to-end runs of the install driver over a game directory and a patch installer built with
// the patch-building library.
#include <gtest/gtest.h>

#include <functional>

#include "app/InstallTestSupport.h"

namespace {

using Contents = std::map<std::string, std::string>;

class InstallDriverTest : public InstallTest, public ::testing::WithParamInterface<int> {};

TEST_P(InstallDriverTest, AppliesAWholePatchOfEitherPayloadKind) {
  // UseKind1 must run before MakeStandardClientAndPatch, because the client's packages are created
  // with code_, which UseKind1 clears.
  if (GetParam() == 1) UseKind1();
  MakeStandardClientAndPatch();
  BuildInstaller();
  ScriptedView view;
  ASSERT_TRUE(Install(&view)) << message_;
  ExpectStandardResult();
  ASSERT_FALSE(view.progress.empty());
  // Progress must reach at least 99 and, by the sort check, never step backwards across the run.
  EXPECT_GE(view.progress.back(), 99);
  EXPECT_TRUE(std::is_sorted(view.progress.begin(), view.progress.end()));
  EXPECT_TRUE(view.boxes.empty()) << "the driver itself shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, InstallDriverTest, ::testing::Values(1, 2));

TEST_F(InstallTest, ProgressMovesInHalfStepsOfOneEntryEach) {
  MakeClient("1.03", {});
  // The package plus three entries make four units of 100/4 = 25; half a unit is 12.5, so 25+12.5
  // = 37.5 is shown as 37 and 75+12.5 = 87.5 as 87.
  AddStep("1.04", {NewPackage("n.pak", "", 0)},
          {Entry("\\a.txt", '+', 1), Entry("\\b.txt", '-'), Entry("\\c.txt", '+', 1)});
  AddContent("\\a.txt", "a");
  AddContent("\\c.txt", "c");
  BuildInstaller();
  ScriptedView view;
  ASSERT_TRUE(Install(&view)) << message_;
  // Four units of 25%: the package; a.txt in halves; b.txt's removal pumps only after it;
  // c.txt in halves. Single-precision sums of 0.25 are exact.
  EXPECT_EQ(view.progress, (std::vector<int>{25, 37, 50, 50, 75, 87, 100, 100}));
}

TEST_F(InstallTest, ListFormsAndMergedSteps) {
  MakeClient("1.04", {});
  Put(Game("/keep.txt"), "keep");
  // 1.04 is the client's own step; 1.05 has both forms and the .lst wins; 1.06 is plain only.
  AddStep("1.04", {}, {Entry("\\skipped.txt", '+', 1)});
  AddStep("1.05", {}, {Entry("\\lst.txt", '+', 3), Entry("\\gone.txt", '+', 1)});
  // This .inf has product 0 and lists only inf.txt; because the 1.05 .lst wins, inf.txt must not
  // appear in the result.
  writer_.AddFile("\\1.05.inf", MakeFileList(ListForm::kInf, 0, {}, {}, {Entry("\\inf.txt", '+')}));
  AddStep("1.06", {}, {Entry("\\gone.txt", '-'), Entry("\\lst.txt", '*', 3)}, ListForm::kInf);
  // Every name gets content, even those expected to stay absent, so only the step and list rules
  // can keep them out.
  for (const char* name : {"\\skipped.txt", "\\lst.txt", "\\inf.txt", "\\gone.txt"}) {
    AddContent(name, "new");
  }
  BuildInstaller();
  ASSERT_TRUE(Install()) << message_;
  // skipped.txt is missing because 1.04 is already installed, and gone.txt is missing because 1.05
  // adds it and 1.06 removes it.
  EXPECT_EQ(List(game_), "config.patch keep.txt lst.txt res.pak");
  EXPECT_EQ(ClientVersion(), "1.06");
}

TEST_F(InstallTest, EmptyPlanGoesStraightToTheNewVersion) {
  MakeClient("1.03", {});
  AddStep("1.04", {}, {});
  writer_.AddFile("\\res.pak.enz", Bytes("not even a blob"));  // never looked at
  BuildInstaller();
  ScriptedView view;
  ASSERT_TRUE(Install(&view)) << message_;
  // With no entries and no packages there are no units, so the version changes without a single
  // progress report.
  EXPECT_EQ(ClientVersion(), "1.04");
  EXPECT_TRUE(view.progress.empty());
}

TEST_F(InstallTest, EmptyContentAndManifestWithoutProductCheck) {
  // The client's program id differs from kProduct, and the install still succeeds because no
  // product check is applied to this manifest.
  MakeClient("1.03", {Manifest("p.pak", "")}, ProgramId{0, 9, 9, 9});
  // The second entry lands in p.pak at the root; no package file was made for it, so the install
  // must create p.pak itself.
  AddStep("1.04", {}, {Entry("\\empty.txt", '+'), Entry("\\p\\empty", '+')});
  AddContent("\\empty.txt", "");
  AddContent("\\p\\empty", "");
  BuildInstaller();
  ASSERT_TRUE(Install()) << message_;
  EXPECT_EQ(Get(Game("/empty.txt")), "");
  EXPECT_EQ(PackageContents("/p.pak"), (Contents{{"\\empty", ""}}));
}

// Entries of packages A, A, B, A: A is opened for the first two, committed when B is opened,
// and opened again for the fourth. An open update is visible as its backup, which holds the
// directory as it was when the package was opened.
TEST_F(InstallTest, PackagesSwitchOnlyWhenTheOwnerChanges) {
  MakeClient("1.03", {Manifest("a.pak", ""), Manifest("b.pak", "")});
  MakePackage("/a.pak", {});
  MakePackage("/b.pak", {});
  AddStep("1.04", {},
          {Entry("\\a\\1", '+', 1), Entry("\\a\\2", '+', 1), Entry("\\b\\3", '+', 1),
           Entry("\\a\\4", '+', 1)});
  for (const char* name : {"\\a\\1", "\\a\\2", "\\b\\3", "\\a\\4"}) AddContent(name, "x");
  BuildInstaller();
  ScriptedView view;
  std::vector<std::string> seen;  // which backups exist at each pump, and A's backup
  // A state is recorded only when it differs from the last one, so seen holds the runs of
  // consecutive pumps: which backups exist, plus A's backup bytes.
  view.onPump = [&](int) {
    bool a = boost::filesystem::exists(Game("/a.bak"));
    bool b = boost::filesystem::exists(Game("/b.bak"));
    std::string state = std::string(a ? "A" : "") + (b ? "B" : "") + (a ? Get(Game("/a.bak")) : "");
    if (seen.empty() || seen.back() != state) seen.push_back(state);
  };
  ASSERT_TRUE(Install(&view)) << message_;
  // Exactly three states also means no pump fell while no package was open, since that would have
  // recorded an empty state.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].substr(0, 1), "A");
  EXPECT_EQ(seen[1], "B");
  EXPECT_EQ(seen[2].substr(0, 1), "A");
  // The second open of A backs up a.pak with entries 1 and 2 already committed, so its backup
  // bytes differ from the first.
  EXPECT_NE(seen[0], seen[2]) << "reopened with the first two entries in its directory";
  EXPECT_EQ(PackageContents("/a.pak"), (Contents{{"\\1", "x"}, {"\\2", "x"}, {"\\4", "x"}}));
  EXPECT_EQ(List(game_), "a.pak b.pak config.patch res.pak");
}

TEST_F(InstallTest, UnbackedPackageLeavesTheRepairMarkerAndRefusesWrites) {
  MakeClient("1.03", {Manifest("gfx.pak", "\\data")});
  MakePackage("/data/gfx.pak", {{"\\a", "a"}});
  // A folder at the backup's path makes writing the backup fail before the package is touched.
  boost::filesystem::create_directories(Game("/data/gfx.bak"));  // no backup can be written
  AddStep("1.04", {}, {Entry("\\data\\gfx\\a", '-'), Entry("\\data\\gfx\\b", '+', 1)});
  AddContent("\\data\\gfx\\b", "b");
  BuildInstaller();
  ScriptedView view;
  EXPECT_FALSE(Install(&view));
  EXPECT_EQ(message_, "客户端文件异常");
  // The repair marker is an empty regular file.
  EXPECT_EQ(Get(Game("/repair.flg")), "");
  EXPECT_TRUE(boost::filesystem::is_regular_file(Game("/repair.flg")));
  // The removal did not take effect either, so the package still holds its one old entry.
  EXPECT_EQ(PackageContents("/data/gfx.pak"), (Contents{{"\\a", "a"}}));
  EXPECT_EQ(view.progress.front(), 50) << "the removal succeeded without effect";
  EXPECT_EQ(ClientVersion(), "1.03");
}

// Every failure of the result-code table, with its exact message. A failed run leaves the old
// version in config.patch.
class InstallFailureTest;
// One row of the failure table: what names the case for printing and test naming, setup builds the
// scenario on the fixture, and message is the exact m_resultMessage expected.
struct FailureCase {
  const char* what;
  std::function<void(InstallFailureTest*)> setup;
  const char* message;
};

// Lets gtest print a case by its name rather than by its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

// Fixture for the failure table; Standard gives the common scenario, and each row changes one
// thing in it.
class InstallFailureTest : public InstallTest, public ::testing::WithParamInterface<FailureCase> {
 public:
  // A client at 1.03 with one package and a patch to 1.04 that writes into it and writes a
  // loose file; cases change one thing.
  void Standard(std::vector<FileEntry> files = {Entry("\\data\\gfx\\a", '+', 1),
                                                Entry("\\readme.txt", '+', 1)}) {
    MakeClient("1.03", {Manifest("gfx.pak", "\\data")});
    MakePackage("/data/gfx.pak", {{"\\a", "old"}});
    Put(Game("/readme.txt"), "old");
    AddStep("1.04", {}, files);
    AddContent("\\data\\gfx\\a", "new");
    AddContent("\\readme.txt", "new");
  }
};

TEST_P(InstallFailureTest, ReportsItsMessageAndKeepsTheOldVersion) {
  // The file sits in the temporary root, one level above the game directory, and must keep its
  // bytes whatever a case does.
  Put(At("victim.txt"), "safe");  // beside the game directory, where no patch may reach
  GetParam().setup(this);
  BuildInstaller();
  const std::string before = boost::filesystem::exists(Game("/config.patch"))
                                 ? Get(Game("/config.patch"))
                                 : std::string("<none>");
  ScriptedView view;
  EXPECT_FALSE(Install(&view));
  EXPECT_EQ(message_, GetParam().message);
  if (before != "<none>") {
    EXPECT_EQ(Get(Game("/config.patch")), before);
  }
  // Only rows built on Standard create readme.txt; in those, its old bytes must survive the failed
  // run.
  if (boost::filesystem::exists(Game("/readme.txt"))) {
    EXPECT_EQ(Get(Game("/readme.txt")), "old") << "a failed loose write keeps the old file";
  }
  // Nothing of a failed run is left half-written beside the files it touched.
  for (auto it = boost::filesystem::recursive_directory_iterator(game_);
       it != boost::filesystem::recursive_directory_iterator(); ++it) {
    // Only regular .~up files are counted as leftovers; several cases create .~up folders on
    // purpose to block a write.
    EXPECT_FALSE(it->path().extension() == ".~up" && boost::filesystem::is_regular_file(*it))
        << it->path();
  }
  EXPECT_EQ(Get(At("victim.txt")), "safe");
}

// XOR with 0x55 always changes the byte, since the mask is nonzero.
void Corrupt(std::vector<uint8_t>* blob, size_t at) { (*blob)[at] ^= 0x55; }

const FailureCase kFailureCases[] = {
    {"NoPayload",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       t->AddStep("1.04", {}, {});
       // The installer path points at the bare image with no payload appended.
       t->installer_ = t->At("image.bin");  // the program image alone
     },
     "升级包错误"},
    {"ListMissing",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       // The version is declared, but no list file is added for it.
       t->writer_.AddVersion("1.04");
     },
     "升级包错误"},
    {"ListDamaged",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       t->writer_.AddVersion("1.04");
       // The list file's bytes cannot be parsed as a list.
       t->writer_.AddFile("\\1.04.lst", Bytes("LS\x03 not a list"));
     },
     "升级包错误"},
    {"ContentMissing",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       // The entry has no .enz content in the payload.
       t->AddStep("1.04", {}, {Entry("\\readme.txt", '+', 3)});
     },
     "升级包错误"},
    {"LooseContentLengthWrong",
     [](InstallFailureTest* t) {
       t->Standard({Entry("\\readme.txt", '+', 3)});
       // The entry declares 3 bytes, while the blob holds the 6 bytes of "longer" with its first
       // byte changed as well.
       std::vector<uint8_t> blob = MakeEnzBlob("longer", 6);
       Corrupt(&blob, 0);
       t->writer_.AddFile("\\readme.txt.enz", blob);  // found first: added later
     },
     "升级包错误"},
    {"LooseContentTruncated",
     [](InstallFailureTest* t) {
       t->Standard({Entry("\\readme.txt", '+', 3)});
       std::vector<uint8_t> blob = MakeEnzBlob("truncated content", 17);
       // Dropping the last 5 bytes cuts the compressed stream short.
       blob.resize(blob.size() - 5);
       t->writer_.AddFile("\\readme.txt.enz", blob);
     },
     "升级包错误"},
    {"LooseContentWithoutStream",
     [](InstallFailureTest* t) {
       t->Standard({Entry("\\readme.txt", '+', 3)});
       // Four bytes that form no compressed stream at all.
       t->writer_.AddFile("\\readme.txt.enz", {1, 2, 3, 4});
     },
     "升级包错误"},
    {"PackageContentLengthWrong",
     [](InstallFailureTest* t) {
       t->Standard({Entry("\\data\\gfx\\a", '+', 3)});
       std::vector<uint8_t> blob = MakeEnzBlob("new", 3);
       // The package entry's blob has its second byte changed, so the content does not come out as
       // the declared 3 bytes.
       Corrupt(&blob, 1);
       t->writer_.AddFile("\\data\\gfx\\a.enz", blob);
     },
     "升级包错误"},
    {"ReplacementManifestDamaged",
     [](InstallFailureTest* t) {
       t->Standard();
       std::vector<uint8_t> blob = MakeEnzBlob("manifest", 8);
       // The replacement manifest's blob is damaged in its middle byte.
       Corrupt(&blob, blob.size() / 2);
       t->writer_.AddFile("\\res.pak.enz", blob);
     },
     "升级包错误"},
    {"EntryEscapesTheInstallDirectory",
     [](InstallFailureTest* t) {
       // An entry climbing above the game directory is refused with the package message, and
       // victim.txt keeps its bytes.
       t->Standard({Entry("\\readme.txt", '+', 1), Entry("\\..\\victim.txt", '+', 3)});
       t->AddContent("\\..\\victim.txt", "pwn");
     },
     "升级包错误"},
    {"RemovalEscapesTheInstallDirectory",
     [](InstallFailureTest* t) {
       // A removal path that mixes separators and climbs out is refused just the same.
       t->Standard({Entry("\\readme.txt", '+', 1), Entry("\\data/../../victim.txt", '-')});
     },
     "升级包错误"},
    {"EntryWithoutLeadingBackslash",
     [](InstallFailureTest* t) {
       // Every entry name must begin with a backslash.
       t->Standard({Entry("readme.txt", '+', 1)});
       t->AddContent("readme.txt", "new");
     },
     "升级包错误"},
    {"NewPackageEscapesTheInstallDirectory",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       // A new package whose folder climbs above the game directory is refused.
       t->AddStep("1.04", {NewPackage("x.pak", "\\..\\..", 0)}, {});
     },
     "升级包错误"},
    {"PackageDamaged",
     [](InstallFailureTest* t) {
       t->Standard();
       // An existing package that cannot be read gives the client-file message rather than the
       // package message.
       t->Put(t->Game("/data/gfx.pak"), "not a package at all, just text");
     },
     "客户端文件异常"},
    {"NotEnoughSpace",
     [](InstallFailureTest* t) {
       // Far beyond any disk, and beyond 4 GiB, which must not pass unchecked.
       t->Standard({Entry("\\readme.txt", '+', 1ull << 60)});
     },
     "磁盘空间不足"},
    {"LooseFileCannotBeWritten",
     [](InstallFailureTest* t) {
       t->Standard();
       // A folder at readme.txt's temporary path blocks the write, and the message names the
       // entry.
       boost::filesystem::create_directories(t->Game("/readme.txt.~up"));
     },
     "磁盘写入失败 : \\readme.txt"},
    {"LooseFolderCannotBeMade",
     [](InstallFailureTest* t) {
       // readme.txt is a file, so no folder of that name can be made for the entry.
       t->Standard({Entry("\\readme.txt\\x", '+', 1)});
       t->AddContent("\\readme.txt\\x", "x");
     },
     "磁盘写入失败 : \\readme.txt\\x"},
    {"LooseFileCannotBeRemoved", [](InstallFailureTest* t) { t->Standard({Entry("\\data", '-')}); },
     "磁盘写入失败 : \\data"},
    {"ManifestCannotBeWritten",
     [](InstallFailureTest* t) {
       t->Standard();
       // The new manifest names no packages; the folder at res.pak.~up blocks writing it, and this
       // message carries no path.
       std::vector<uint8_t> manifest = MakeClientManifest(3, InstallTest::kProduct, {});
       t->writer_.AddFile("\\res.pak.enz", MakeEnzBlob(manifest.data(), manifest.size()));
       boost::filesystem::create_directories(t->Game("/res.pak.~up"));
     },
     "磁盘写入失败"},
    {"NewPackageFolderCannotBeMade",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       // A file stands where the new package's parent folder must be made.
       t->Put(t->Game("/blocked"), "a file where the folder should be");
       t->AddStep("1.04", {NewPackage("x.pak", "\\blocked\\sub", 0)}, {});
     },
     "磁盘写入失败"},
    {"ManifestPackageCannotBeCreated",
     [](InstallFailureTest* t) {
       // The manifest places p.pak under a name that is a file, so the package the entry needs
       // cannot be created.
       t->MakeClient("1.03", {Manifest("p.pak", "\\blocked")});
       t->Put(t->Game("/blocked"), "a file where the folder should be");
       t->AddStep("1.04", {}, {Entry("\\blocked\\p\\a", '+', 1)});
       t->AddContent("\\blocked\\p\\a", "a");
     },
     "磁盘写入失败"},
    {"NoVersionFile",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       boost::filesystem::remove(t->Game("/config.patch"));
       t->AddStep("1.04", {}, {});
     },
     "安装路径不对或客户端已损坏"},
    {"NoManifest",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       boost::filesystem::remove(t->Game("/res.pak"));
       t->AddStep("1.04", {}, {});
     },
     "安装路径不对或客户端已损坏"},
    {"ManifestDamaged",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       // res.pak exists but cannot be parsed as a manifest.
       t->Put(t->Game("/res.pak"), "PA\x03 damaged");
       t->AddStep("1.04", {}, {});
     },
     "安装路径不对或客户端已损坏"},
    {"ManifestEscapesTheInstallDirectory",
     [](InstallFailureTest* t) {
       // A manifest entry whose folder climbs above the game directory makes the client count as
       // damaged.
       t->MakeClient("1.03", {Manifest("x.pak", "\\..")});
       t->AddStep("1.04", {}, {});
     },
     "安装路径不对或客户端已损坏"},
    {"ReplacementManifestEscapes",
     [](InstallFailureTest* t) {
       t->Standard();
       // A replacement manifest naming ".." as a package is refused after it is inflated.
       std::vector<uint8_t> manifest =
           MakeClientManifest(3, InstallTest::kProduct, {Manifest("..", "")});
       t->writer_.AddFile("\\res.pak.enz", MakeEnzBlob(manifest.data(), manifest.size()));
     },
     "安装路径不对或客户端已损坏"},
    {"ReplacementManifestInvalid",
     [](InstallFailureTest* t) {
       t->Standard();
       // AddContent stores this under res.pak.enz, so the replacement inflates but does not parse
       // as a manifest.
       t->AddContent("\\res.pak", "inflates fine, but is no manifest");
     },
     "安装路径不对或客户端已损坏"},
    {"OtherProduct",
     [](InstallFailureTest* t) {
       // The program id differs from kProduct only in its last field, and that is enough to be
       // refused.
       t->MakeClient("1.03", {}, ProgramId{7, 1, 2, 4});
       t->AddStep("1.04", {}, {});
     },
     "安装路径不对或客户端已损坏"},
    {"VersionFileWrongSize",
     [](InstallFailureTest* t) {
       t->MakeClient("1.03", {});
       // ClientVersion expects config.patch to be 100 bytes, so a 99-byte file is refused with the
       // version message.
       t->Put(t->Game("/config.patch"), std::string(99, '\0'));
       t->AddStep("1.04", {}, {});
     },
     "版本不符"},
    {"ClientTooOld",
     [](InstallFailureTest* t) {
       // SetUp makes 1.03 the version the patch needs, so a 1.02 client is refused.
       t->MakeClient("1.02", {});
       t->AddStep("1.04", {}, {});
     },
     "版本不符"},
    {"NothingNewer",
     [](InstallFailureTest* t) {
       // The patch's newest step equals the client's version, so there is nothing to install.
       t->MakeClient("1.05", {});
       t->AddStep("1.04", {}, {});
       t->AddStep("1.05", {}, {});
     },
     "当前版本高于升级包版本，不需要升级"},
};

// Each instantiated test is named by the row's what field.
INSTANTIATE_TEST_SUITE_P(Table, InstallFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& row) { return std::string(row.param.what); });

// Working buffers that cannot be had: FailureCode 12 only for an entry's stored bytes on the
// way into a package, 11 everywhere else.
class StarvedDialog : public CUpdatePatchDlg {
 public:
  // Counts every buffer request on this dialog and returns null for the failAt-th one, so a single
  // allocation fails per run.
  StarvedDialog(platform::DialogView* view, int failAt) : CUpdatePatchDlg(view), failAt_(failAt) {}
  std::unique_ptr<uint8_t[]> AllocateBuffer(size_t size) const override {
    return ++calls_ == failAt_ ? nullptr : CUpdatePatchDlg::AllocateBuffer(size);
  }

 private:
  int failAt_;
  // Mutable because AllocateBuffer is const.
  mutable int calls_ = 0;
};

TEST_F(InstallTest, ExhaustedMemoryIsReportedByWhereItHappens) {
  MakeClient("1.03", {Manifest("gfx.pak", "\\data")});
  MakePackage("/data/gfx.pak", {});
  AddStep("1.04", {}, {Entry("\\data\\gfx\\a", '+', 1), Entry("\\b.txt", '+', 1)});
  AddContent("\\data\\gfx\\a", "a");
  AddContent("\\b.txt", "b");
  BuildInstaller();
  // Allocations in order: the list, a's stored bytes, b's stored bytes, b's output chunk.
  const std::pair<int, const char*> cases[] = {
      {1, "升级包错误"}, {2, "内存空间不足"}, {3, "升级包错误"}, {4, "升级包错误"}};
  // Each case gets a fresh view and dialog; only failAt 2, a's stored bytes bound for gfx.pak,
  // expects the memory message.
  for (const auto& [failAt, message] : cases) {
    ScriptedView view;
    StarvedDialog dialog(&view, failAt);
    dialog.m_installDir = game_;
    dialog.m_modulePath = installer_;
    EXPECT_FALSE(dialog.InstallDriver()) << failAt;
    EXPECT_EQ(dialog.m_resultMessage, message) << failAt;
  }
  // None of the four starved runs moved the version forward.
  EXPECT_EQ(ClientVersion(), "1.03");
  // A normal run afterwards still succeeds, so the failed runs left the directory in an
  // installable state.
  ASSERT_TRUE(Install()) << message_;
}

}  // namespace
