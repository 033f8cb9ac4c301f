/*
 * Tests BinaryFile against real files in a directory of its own for each test. The cases cover the
 * range rules of Seek and Read, a handle opened without read access, a file that never opened, the
 * 50-byte text field, and write failures injected through the platform fault hooks. Fixtures are
 * written, and results read back, with std::ofstream and std::ifstream rather than through
 * BinaryFile.
 */
#include "payload/BinaryFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/FaultInjection.h"

namespace {

using platform::Access;
using platform::Disposition;
using platform::Share;

class BinaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root comes from UPDATEPATCH_TEST_TMP, otherwise /tmp. The test name in the directory
    // keeps tests from sharing files, and remove_all clears anything left from an earlier run.
    const char* root = std::getenv("UPDATEPATCH_TEST_TMP");
    dir_ = std::filesystem::path(root ? root : "/tmp") /
           ("binaryfile-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "data.bin").string();
  }
  void TearDown() override {
    // Restart is called here as well as in the loop, so the fault hooks are restarted even when a
    // test stops at a failed ASSERT.
    platform::fault::Restart();
    std::filesystem::remove_all(dir_);
  }

  void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Get() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(BinaryFileTest, SeekAndReadStayInsideTheFile) {
  Put("0123456789");
  BinaryFile f;
  f.Open(path_, Access::kRead, Share::kRead, Disposition::kOpenExisting);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Size(), 10u);

  // Starting at 99, which is none of the codes, shows whether a call really wrote the code.
  ResultCode code = 99;
  char buf[16] = {};
  f.Seek(4, &code);
  ASSERT_EQ(code, kResultOk);
  f.Seek(11, &code);  // one beyond the end: refused, position kept
  EXPECT_EQ(code, kResultOutOfRange);
  f.Read(2, buf, &code);
  EXPECT_EQ(code, kResultOk);
  // This reads "45" because the refused Seek(11) left the position at 4.
  EXPECT_EQ(std::string(buf, 2), "45");

  // Fewer bytes left than asked: nothing is read, though some were there, and nothing moves.
  std::fill(std::begin(buf), std::end(buf), '#');
  f.Read(5, buf, &code);
  EXPECT_EQ(code, kResultOutOfRange);
  EXPECT_EQ(buf[0], '#');
  // The refused five-byte read left the position at 6, so the four remaining bytes come back.
  f.Read(4, buf, &code);
  EXPECT_EQ(code, kResultOk);
  EXPECT_EQ(std::string(buf, 4), "6789");

  f.Seek(10, &code);  // exactly the size is allowed
  EXPECT_EQ(code, kResultOk);
  // At position 10, a zero-byte read still passes the range test, because 10 + 0 is not beyond 10.
  f.Read(0, buf, &code);
  EXPECT_EQ(code, kResultOk);

  f.Seek(0, &code);
  f.Read(11, buf, &code);  // more than the whole file
  EXPECT_EQ(code, kResultOutOfRange);
  // The largest count is refused by the count-against-size test; the 64-bit end sum could not wrap
  // in any case.
  f.Read(0xFFFFFFFF, buf, &code);
  EXPECT_EQ(code, kResultOutOfRange);
}

TEST_F(BinaryFileTest, FailedReadCallGivesFiveAndKeepsPosition) {
  Put("abcdef");
  BinaryFile f;
  f.Open(path_, Access::kWrite, Share::kNone, Disposition::kOpenExisting);
  ASSERT_TRUE(f.IsOpen());
  ResultCode code = 0;
  f.Seek(2, &code);
  char buf[4];
  f.Read(3, buf, &code);  // the handle has no read access
  EXPECT_EQ(code, kResultReadFailed);
  // This write lands at position 2, giving "abXYef", which shows that the failed read did not move
  // the position.
  f.Write("XY", 2, &code);
  EXPECT_EQ(code, kResultOk);
  f.Close();
  EXPECT_EQ(Get(), "abXYef");
}

TEST_F(BinaryFileTest, MissingFileDoesNotOpen) {
  BinaryFile f;
  f.Open((dir_ / "absent.bin").string(), Access::kRead, Share::kRead, Disposition::kOpenExisting);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Size(), 0u);
  ResultCode code = 0;
  char c;
  f.Read(1, &c, &code);
  EXPECT_NE(code, kResultOk);
  f.Write("x", 1, &code);
  // The write call itself fails on a handle that never opened, so the code is 6, not a short
  // write.
  EXPECT_EQ(code, kResultWriteFailed);
}

TEST_F(BinaryFileTest, WriteFixedTextFillsFiftyBytes) {
  const struct {
    size_t length;
    ResultCode code;
    std::string expected;  // the file after the write
  } kCases[] = {
      {0, kResultOk, std::string(50, '\0')},
      {24, kResultOk, std::string(24, 'v') + std::string(26, '\0')},
      {49, kResultOk, std::string(49, 'v') + '\0'},
      {50, kResultOk, std::string(50, 'v')},
      {51, kResultWriteFailed, "previous"},  // refused: nothing written
  };
  for (const auto& c : kCases) {
    Put("previous");
    BinaryFile f;
    f.Open(path_, Access::kWrite, Share::kNone, Disposition::kOpenExisting);
    ASSERT_TRUE(f.IsOpen());
    ResultCode code = 99;
    f.WriteFixedText(std::string(c.length, 'v'), &code);
    EXPECT_EQ(code, c.code) << c.length;
    f.Close();
    EXPECT_EQ(Get(), c.expected) << c.length;
  }
}

TEST_F(BinaryFileTest, WriteFailuresAreReported) {
  const struct {
    platform::Fault fault;
    ResultCode code;
  } kCases[] = {{platform::Fault::kFail, kResultWriteFailed},
                {platform::Fault::kShort, kResultShortWrite}};
  for (const auto& c : kCases) {
    BinaryFile f;
    f.Open(path_, Access::kWrite, Share::kNone, Disposition::kCreateAlways);
    ASSERT_TRUE(f.IsOpen());
    // The fault is armed before each of the two calls, so both Write and WriteFixedText, which
    // writes through Write, must report it with the same code.
    platform::fault::Arm({c.fault, 1});
    ResultCode code = 0;
    f.Write("0123456789", 10, &code);
    EXPECT_EQ(code, c.code);
    platform::fault::Arm({c.fault, 1});
    f.WriteFixedText("1.0.0", &code);
    EXPECT_EQ(code, c.code);
    platform::fault::Restart();
  }
}

}  // namespace
