// Test support for the installer: a scripted stand-in for the window, and a fixture that builds
// a game directory and a patch installer (a small fake executable with a payload appended)
// with the patch-building library, runs the install and looks at the result.
#ifndef APP_INSTALLTESTSUPPORT_H_
#define APP_INSTALLTESTSUPPORT_H_

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Packs/ListEntries.h"
#include "Packs/PackedBlock.h"
#include "app/UpdatePatchDlg.h"
#include "builder/FormatWriters.h"
#include "builder/PayloadWriter.h"
#include "package/PackageFile.h"
#include "platform/DialogView.h"
#include "platform/TempDirTest.h"

// Records what the dialog shows; answers boxes from a script (OK when it runs out) and runs
// `onPump` at every ProcessPendingEvents.
class ScriptedView : public platform::DialogView {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  void SetControlText(int id, const std::string& text) override { texts[id] = text; }
  std::string ControlText(int id) override { return texts[id]; }
  void EnableControl(int id, bool on) override { enabled[id] = on; }
  void SetProgress(int percent) override { progress.push_back(percent); }
  platform::MessageResult ShowMessage(const std::string& text, const std::string& caption_,
                                      platform::MessageButtons) override {
    boxes.push_back("[" + caption_ + "] " + text);
    if (answers.empty()) return platform::MessageResult::kOk;
    platform::MessageResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string BrowseForFolder(const std::string& title, const std::string& start) override {
    browsed.push_back(title + "|" + start);
    return folderChoice;
  }
  void ProcessPendingEvents() override {
    ++pumps;
    if (onPump) onPump(pumps);
  }
  void EndDialog(bool cancelled_) override {
    ended = true;
    cancelled = cancelled_;
  }

  std::string caption;
  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::vector<int> progress;
  std::vector<std::string> boxes;
  std::deque<platform::MessageResult> answers;
  std::vector<std::string> browsed;
  std::string folderChoice;
  std::function<void(int pump)> onPump;
  int pumps = 0;
  bool ended = false;
  bool cancelled = false;
};

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline FileEntry Entry(std::string name, char op, uint64_t size = 0) {
  FileEntry entry;
  entry.name = std::move(name);
  entry.op = op;
  entry.size = size;
  return entry;
}

inline NewPackageEntry NewPackage(std::string name, std::string directory, uint8_t flag) {
  return NewPackageEntry{std::move(name), std::move(directory), flag};
}

inline ManifestEntry Manifest(const std::string& fileName, const std::string& folder,
                              uint8_t flag = 0) {
  ManifestEntry entry;
  EXPECT_TRUE(MakeManifestEntry(fileName, folder, flag, &entry));
  return entry;
}

// Public throughout, so that tables of cases can set a scenario up.
class InstallTest : public platform::TempDirTest {
 public:
  using TempDirTest::At;
  using TempDirTest::Get;
  using TempDirTest::List;
  using TempDirTest::Put;

  static constexpr ProgramId kProduct = {7, 1, 2, 3};

  void SetUp() override {
    // A run flushes every file it replaces, and the crash loops make hundreds of runs: on a
    // memory-backed folder a flush costs nothing, while the fault seam still models what a
    // flush makes durable.
    const char* previous = std::getenv("UPDATEPATCH_TEST_TMP");
    const std::string kept = previous != nullptr ? previous : "";
    if (boost::filesystem::is_directory("/dev/shm")) setenv("UPDATEPATCH_TEST_TMP", "/dev/shm", 1);
    TempDirTest::SetUp();
    if (previous != nullptr) {
      setenv("UPDATEPATCH_TEST_TMP", kept.c_str(), 1);
    } else {
      unsetenv("UPDATEPATCH_TEST_TMP");
    }
    game_ = At("game");
    installer_ = At("installer.exe");
    boost::filesystem::create_directories(game_);
    Put(At("image.bin"), "MZ a tiny stand-in for the installer's program image");
    writer_.SetNeedVersion("1.03");
    writer_.SetPackageCode(code_);
  }

  // The game directory: config.patch with `version`, res.pak naming `packages`.
  void MakeClient(const std::string& version, const std::vector<ManifestEntry>& packages,
                  const ProgramId& product = kProduct) {
    ASSERT_TRUE(WriteConfigPatch(game_ + "/config.patch", version));
    ASSERT_TRUE(WriteClientManifest(game_ + "/res.pak", 3, product, packages));
  }
  // A package in the game directory holding `entries` (inner name -> content).
  void MakePackage(const std::string& relative, const std::map<std::string, std::string>& entries,
                   uint32_t mode = 0) {
    boost::filesystem::create_directories(boost::filesystem::path(game_ + relative).parent_path());
    PackageFile package;
    ASSERT_EQ(package.Create(game_ + relative, mode, code_), kPackageOk);
    for (const auto& [name, content] : entries) {
      ASSERT_TRUE(package.AddEntry(name, content.data(), static_cast<uint32_t>(content.size())));
    }
    ASSERT_TRUE(package.Close());
  }

  // One version step of the patch.
  void AddStep(const std::string& version, const std::vector<NewPackageEntry>& packages,
               const std::vector<FileEntry>& files, ListForm form = ListForm::kLst,
               const ProgramId& product = kProduct) {
    writer_.AddVersion(version);
    std::vector<uint8_t> list = MakeFileList(form, 3, product, packages, files);
    ASSERT_FALSE(list.empty());
    writer_.AddFile("\\" + version + (form == ListForm::kLst ? ".lst" : ".inf"), list);
  }
  void AddContent(const std::string& name, const std::string& content) {
    writer_.AddFile(name + ".enz", MakeEnzBlob(content.data(), content.size()));
  }
  // Kind 1 carries no package code, so the client's packages use the empty one.
  void UseKind1() {
    writer_.SetKind(1);
    writer_.SetPackageCode("");
    code_.clear();
  }
  void BuildInstaller() { ASSERT_TRUE(writer_.AppendTo(At("image.bin"), At("installer.exe"))); }

  // Runs the install driver as OnInstall would, on a fresh dialog.
  bool Install(ScriptedView* view) {
    CUpdatePatchDlg dialog(view);
    dialog.m_installDir = game_;
    dialog.m_modulePath = installer_;
    dialog.m_installing = true;
    bool ok = dialog.InstallDriver();
    message_ = dialog.m_resultMessage;
    return ok;
  }
  bool Install() {
    ScriptedView view;
    return Install(&view);
  }

  std::string Game(const std::string& relative) const { return game_ + relative; }
  std::string ClientVersion() const {
    std::string bytes = Get(game_ + "/config.patch");
    return bytes.size() == 100 ? std::string(bytes.c_str() + 50) : "<" + bytes + ">";
  }
  // A package's live entries (name -> content), or a note on why it cannot be read.
  std::map<std::string, std::string> PackageContents(const std::string& relative) const {
    PackageFile package;
    ResultCode opened = package.OpenForReading(game_ + relative, code_);
    if (opened != kPackageOk) return {{"<open>", std::to_string(opened)}};
    std::map<std::string, std::string> contents;
    for (uint32_t i = 0; i < package.entries().size(); ++i) {
      if (package.entries()[i].retired()) continue;
      std::vector<uint8_t> data;
      if (!package.ReadEntry(i, &data)) return {{"<read>", package.entries()[i].name}};
      contents[package.entries()[i].name] = std::string(data.begin(), data.end());
    }
    package.Close();
    return contents;
  }

  // Keeps the game directory as it is now, and puts it back as it was kept.
  void SaveGame() { CopyTree(game_, At("pristine")); }
  void RestoreGame() {
    boost::filesystem::remove_all(game_);
    CopyTree(At("pristine"), game_);
  }
  static void CopyTree(const std::string& from, const std::string& to) {
    boost::filesystem::create_directories(to);
    for (const auto& e : boost::filesystem::recursive_directory_iterator(from)) {
      boost::filesystem::path target = to / boost::filesystem::relative(e.path(), from);
      if (boost::filesystem::is_directory(e)) {
        boost::filesystem::create_directories(target);
      } else {
        boost::filesystem::copy_file(e.path(), target,
                                     boost::filesystem::copy_options::overwrite_existing);
      }
    }
  }
  // Every file and folder of the game directory with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : boost::filesystem::recursive_directory_iterator(game_)) {
      std::string name = boost::filesystem::relative(e.path(), game_).string();
      files[name] = boost::filesystem::is_directory(e) ? "<folder>" : Get(e.path().string());
    }
    return files;
  }

  // A client at 1.03 and a two-step patch to 1.05 that uses every kind of change: a new
  // package, a replaced manifest that names it, entries added, replaced and retired in an
  // existing package, a package the manifest names but the disk lacks, loose files written
  // (one over 256 KiB) and removed.
  void MakeStandardClientAndPatch() {
    MakeClient("1.03", {Manifest("gfx.pak", "\\data"), Manifest("snd.pak", "\\data", 1)});
    MakePackage("/data/gfx.pak", {{"\\tex\\old.dds", "old"}, {"\\tex\\gone.dds", "bye"}});
    Put(Game("/old.txt"), "obsolete");
    Put(Game("/readme.txt"), "previous readme");
    AddStep("1.04", {NewPackage("new.pak", "\\extra", 1)},
            {Entry("\\data\\gfx\\tex\\old.dds", '*', 3), Entry("\\data\\gfx\\tex\\a.dds", '+', 5),
             Entry("\\readme.txt", '*', 6), Entry("\\data\\gfx\\tex\\gone.dds", '-')});
    AddStep("1.05", {},
            {Entry("\\bin\\big.dat", '+', BigContent().size()),
             Entry("\\extra\\new\\inner.txt", '+', 5), Entry("\\data\\snd\\s.wav", '+', 4),
             Entry("\\old.txt", '-'), Entry("\\data\\gfx\\tex\\a.dds", '*', 5)});
    AddContent("\\data\\gfx\\tex\\old.dds", "NEW");
    AddContent("\\data\\gfx\\tex\\a.dds", "aaaaa");
    AddContent("\\readme.txt", "readme");
    AddContent("\\bin\\big.dat", BigContent());
    AddContent("\\extra\\new\\inner.txt", "inner");
    AddContent("\\data\\snd\\s.wav", "wave");
    newManifest_ =
        MakeClientManifest(3, kProduct,
                           {Manifest("gfx.pak", "\\data"), Manifest("snd.pak", "\\data", 1),
                            Manifest("new.pak", "\\extra", 1)});
    writer_.AddFile("\\res.pak.enz", MakeEnzBlob(newManifest_.data(), newManifest_.size()));
  }
  void ExpectStandardResult() {
    using Contents = std::map<std::string, std::string>;
    EXPECT_EQ(ClientVersion(), "1.05");
    EXPECT_EQ(PackageContents("/data/gfx.pak"),
              (Contents{{"\\tex\\old.dds", "NEW"}, {"\\tex\\a.dds", "aaaaa"}}));
    EXPECT_EQ(PackageContents("/data/snd.pak"), (Contents{{"\\s.wav", "wave"}}));
    EXPECT_EQ(PackageContents("/extra/new.pak"), (Contents{{"\\inner.txt", "inner"}}));
    EXPECT_EQ(Get(Game("/readme.txt")), "readme");
    EXPECT_TRUE(Get(Game("/bin/big.dat")) == BigContent());
    EXPECT_EQ(Get(Game("/res.pak")), std::string(newManifest_.begin(), newManifest_.end()));
    EXPECT_EQ(List(game_), "bin config.patch data extra readme.txt res.pak");
    EXPECT_EQ(List(Game("/data")), "gfx.pak snd.pak") << "no backups or temporary files left";
  }
  // Incompressible enough that it inflates in several 256 KiB chunks.
  static const std::string& BigContent() {
    static const std::string content = [] {
      std::string bytes(300 * 1024, '\0');
      uint32_t x = 12345;
      for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>((x >> 16) & 0x3F);
      }
      return bytes;
    }();
    return content;
  }

  std::vector<uint8_t> newManifest_;
  std::string game_;
  std::string installer_;
  std::string message_;
  std::string code_ = "abc";  // the package code; kind-1 payloads have none
  PayloadWriter writer_;
};

#endif  // APP_INSTALLTESTSUPPORT_H_
