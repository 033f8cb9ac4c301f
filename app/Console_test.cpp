// The real installer binary, with a patch appended, run in console mode as scripts run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

#include "Packs/FormatConstants.h"
#include "app/InstallTestSupport.h"
#include "app/UpdatePatchApp.h"
#include "payload/Md5.h"
#include "platform/ConsoleFrontEnd.h"

namespace {

class ConsoleTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    Put(At("registry.reg"),
        "Windows Registry Editor Version "
        "5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KORVANTE\\VESPR\\CH]\n"
        "\"InstallDir\"=\"" +
            game_ + "\"\n");
  }
  // Builds "lumen-patch.exe" from the real binary and runs it; returns its exit status.
  int Run(const std::string& arguments) {
    if (!boost::filesystem::exists(At("lumen-patch.exe"))) {
      EXPECT_TRUE(writer_.AppendTo(UPDATEPATCH_BINARY, At("lumen-patch.exe")));
      boost::filesystem::permissions(At("lumen-patch.exe"), boost::filesystem::owner_all);
    }
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY UPDATEPATCH_REGISTRY='" +
                          At("registry.reg") + "' '" + At("lumen-patch.exe") + "' " + arguments +
                          " <&- >'" + At("out.txt") + "' 2>'" + At("err.txt") + "'";
    int status = std::system(command.c_str());
    out_ = Get(At("out.txt"));
    err_ = Get(At("err.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out_, err_;
};

TEST_F(ConsoleTest, InstallsFromTheRegistryDirectoryAndReportsSuccess) {
  MakeStandardClientAndPatch();
  EXPECT_EQ(Run("--console"), 0) << out_ << err_;
  EXPECT_EQ(out_, "[lumen-patch] 安装成功\n");
  EXPECT_EQ(err_.substr(0, 9), "progress ");
  EXPECT_NE(err_.find("progress 100%\n"), std::string::npos);
  EXPECT_EQ(err_.find('\r'), std::string::npos) << "not a terminal: plain lines";
  ExpectStandardResult();
}

TEST_F(ConsoleTest, FailuresPrintTheirMessageAndExitWithTheirCode) {
  MakeClient("1.05", {});
  AddStep("1.04", {}, {});
  EXPECT_EQ(Run("--console --dir '" + game_ + "'"), 19);
  EXPECT_EQ(out_, "[安装失败] 当前版本高于升级包版本，不需要升级\n");
  EXPECT_EQ(Run("--console --dir ''"), 6);
  EXPECT_EQ(out_, "[lumen-patch] 找不到游戏或游戏数据已损坏\n");
  EXPECT_EQ(Run("--console --dir '" + At("elsewhere") + "'"), 17);
  EXPECT_EQ(out_, "[安装失败] 安装路径不对或客户端已损坏\n");
  EXPECT_EQ(Run("--bogus"), CUpdatePatchApp::kUsageError);
}

// Without a display the installer runs in its console unasked, and the payload reader's own
// box (a header that ends inside its version list, under a digest that checks out) is printed
// with its empty caption before the failure.
TEST_F(ConsoleTest, WithoutADisplayTheReadersBoxesArePrintedToo) {
  MakeClient("1.03", {});
  std::vector<uint8_t> header(4 + 256 + 24, 0);
  for (uint8_t byte : {2, 0, 0, 0}) header.push_back(byte);  // two versions, one present
  header.insert(header.end(), 24, '1');
  uLongf packedSize = compressBound(header.size());
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, header.data(), header.size()), Z_OK);
  packed.resize(packedSize);
  char digest[kMd5HexSize];
  Md5Hex(static_cast<uint32_t>(packed.size()), packed.data(), digest);
  std::string file = Get(UPDATEPATCH_BINARY) + std::string(packed.begin(), packed.end());
  for (uint32_t value :
       {static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(header.size())}) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(value >> (8 * i)));
  }
  for (int i = 0; i < 32; ++i) file.push_back(static_cast<char>(digest[i] ^ format::kFormatMask));
  file += "\x02#PATCHFILE$@";
  Put(At("lumen-patch.exe"), file);
  boost::filesystem::permissions(At("lumen-patch.exe"), boost::filesystem::owner_all);
  EXPECT_EQ(Run("--dir '" + game_ + "'"), 11);
  EXPECT_EQ(out_, "[] read versions error 2\n[安装失败] 升级包错误\n");
  EXPECT_EQ(ClientVersion(), "1.03");
}

// SIGTERM during the install is Exit answered with OK: the confirmation is printed, the run
// stops at its next check point, and the process ends with 13.
class SignallingConsole : public platform::ConsoleFrontEnd {
 public:
  using ConsoleFrontEnd::ConsoleFrontEnd;
  void SetProgress(int percent) override {
    if (!signalled_) std::raise(SIGTERM);
    signalled_ = true;
    ConsoleFrontEnd::SetProgress(percent);
  }

 private:
  bool signalled_ = false;
};

TEST_F(ConsoleTest, TerminationSignalAbortsAtTheNextCheckPoint) {
  MakeStandardClientAndPatch();
  BuildInstaller();
  std::ostringstream out, err;
  SignallingConsole console(out, err, true);
  CUpdatePatchDlg dialog(&console);
  dialog.SetAppName("lumen-patch");
  dialog.SetModulePath(installer_);
  dialog.SetInitialDir(game_);
  console.RunModal(&dialog);
  EXPECT_EQ(dialog.ExitStatus(), 13);
  EXPECT_EQ(out.str(), "[Warn] 正在安装，现在退出将导致游戏无法正常运行，是否退出？\n");
  EXPECT_EQ(ClientVersion(), "1.03");
  EXPECT_EQ(err.str().back(), '\n') << "the terminal's progress line is ended";
}

}  // namespace
