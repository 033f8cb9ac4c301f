/*
 * Tests reading and writing config.patch through real files in a scratch folder, turning version
 * texts into numbers, and choosing the first step. Fixture builds the 100-byte file by hand with
 * 0xAA filler, so a test can see that writing touches only the field from offset 50. Each refusal
 * is checked to leave the caller's version string untouched.
 */
#include "app/ClientVersion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "builder/FormatWriters.h"
#include "builder/TestDir.h"
#include "platform/File.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ClientVersionTest : public TestDir {};

// config.patch written out byte by byte: 50 bytes the installer leaves alone, then the field.
Bytes Fixture(const std::string& version) {
  // Zero bytes after the copied text end the field, since the reader stops at the first zero:
  // "1.04" fills bytes 50 to 53 and byte 54 stays zero.
  Bytes b(100, 0);
  std::fill(b.begin(), b.begin() + 50, 0xAA);
  std::copy(version.begin(), version.end(), b.begin() + 50);
  return b;
}

TEST_F(ClientVersionTest, ReadWriteAndFixture) {
  Bytes made = MakeConfigPatch("1.04");
  Bytes fixture = Fixture("1.04");
  // MakeConfigPatch fills the first 50 bytes with zeros, so the filler is cleared before the two
  // are compared.
  std::fill(fixture.begin(), fixture.begin() + 50, 0);
  EXPECT_EQ(made, fixture);
  ASSERT_TRUE(WriteConfigPatch(At("w"), "1.04"));
  EXPECT_EQ(Get("w"), fixture);

  const std::string path = Put("config.patch", Fixture("1.04"));
  std::string version;
  ASSERT_EQ(ReadClientVersion(path, &version), ClientVersionResult::kOk);
  EXPECT_EQ(version, "1.04");

  WriteClientVersion(path, "1.05");
  const Bytes after = Get("config.patch");
  ASSERT_EQ(after.size(), 100u);
  // The filler survives because WriteClientVersion seeks to offset 50 and writes only from there.
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 50), Bytes(50, 0xAA));
  EXPECT_EQ(std::string(after.begin() + 50, after.begin() + 54), "1.05");
  EXPECT_EQ(after[54], 0);
  ASSERT_EQ(ReadClientVersion(path, &version), ClientVersionResult::kOk);
  EXPECT_EQ(version, "1.05");

  // A field without a zero byte is all 50 bytes of text.
  const std::string full(50, '7');
  // The reader caps the text at 50 bytes, so a field of 50 '7's with no zero gives all 50.
  ASSERT_EQ(ReadClientVersion(Put("full", Fixture(full)), &version), ClientVersionResult::kOk);
  EXPECT_EQ(version, full);
}

TEST_F(ClientVersionTest, Failures) {
  std::string version = "unchanged";
  EXPECT_EQ(ReadClientVersion(At("missing"), &version), ClientVersionResult::kNotFound);
  // A folder exists, so it is kBadFile rather than kNotFound: it cannot be opened as the file.
  EXPECT_EQ(ReadClientVersion(dir_, &version), ClientVersionResult::kBadFile);  // a folder
  // Sizes on both sides of 100; 101 shows that a longer file is refused too.
  for (size_t size : {0, 50, 99, 101}) {
    Bytes b = Fixture("1.0");
    b.resize(size, 0);
    EXPECT_EQ(ReadClientVersion(Put("sized", b), &version), ClientVersionResult::kBadFile) << size;
  }
  const std::string readOnly = Put("ro", Fixture("1.0"));
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(ReadClientVersion(readOnly, &version), ClientVersionResult::kBadFile);
  // Held open by another program (the running game).
  const std::string held = Put("held", Fixture("1.0"));
  {
    // The open here shares only reading, so ReadClientVersion's unshared read-write open is
    // refused.
    platform::File game =
        platform::File::Open(held, platform::Access::kRead, platform::Share::kRead,
                             platform::Disposition::kOpenExisting);
    ASSERT_TRUE(game.IsOpen());
    EXPECT_EQ(ReadClientVersion(held, &version), ClientVersionResult::kBadFile);
  }
  // No failing path assigns the output string.
  EXPECT_EQ(version, "unchanged");

  // A file too short for the field is left as it was.
  const Bytes shortFile = {'a', 'b', 'c'};
  // The seek to offset 50 fails on a 3-byte file, so the writer returns before writing anything.
  WriteClientVersion(Put("short", shortFile), "1.05");
  EXPECT_EQ(Get("short"), shortFile);
  // Opening only existing files means the writer never creates one.
  WriteClientVersion(At("absent"), "1.05");
  EXPECT_FALSE(platform::Exists(At("absent")));
}

TEST(VersionToNumber, Table) {
  struct Case {
    const char* text;
    uint32_t number;
  } cases[] = {
      {"1.04", 0x104},
      {"1.4", 0x104},
      {"1.10", 0x10A},
      {"  \t2", 2},
      {"2", 2},
      {"1.0", 0x100},
      {"1.256", 0x100},
      {"1.0.3", 0x10003},
      {"1.2.3.4", 0x1020304},
      {"1.2.3.4.5", 0x1020304},
      {"1.", 1},
      {"1.x", 1},
      {"a1.0", 0},
      {"", 0},
      {"300", 300 % 256},
      {"1.04 beta", 0x104},
  };
  // Each component is kept in 8 bits: "1.10" gives 1*256+10 = 0x10A, and "300" gives 300 & 0xFF =
  // 44.
  for (const Case& c : cases) EXPECT_EQ(VersionToNumber(c.text), c.number) << c.text;
  // Fewer components give a smaller number: "2" is 2, while "1.0" is 0x100 = 256.
  EXPECT_LT(VersionToNumber("2"), VersionToNumber("1.0"));
}

TEST(SelectStartStep, Outcomes) {
  const std::vector<std::string> list = {"1.04", "1.05"};
  struct Case {
    const char* client;
    const char* base;
    std::vector<std::string> versions;
    StartStepResult result;
    size_t index;
  } cases[] = {
      {"1.04", "1.03", list, StartStepResult::kOk, 1},
      {"1.03", "1.03", list, StartStepResult::kOk, 0},
      {"1.05", "1.03", list, StartStepResult::kNothingNewer, 0},
      {"1.02", "1.03", list, StartStepResult::kClientTooOld, 0},
      {"2", "1.0", list, StartStepResult::kClientTooOld, 0},        // 2 counts as older
      {"1.04", "1.03", {"1.06", "1.04"}, StartStepResult::kOk, 0},  // unsorted: first above
      {"1.03", "1.03", {}, StartStepResult::kNoVersions, 0},
      {"1.02", "1.03", {}, StartStepResult::kNoVersions, 0},
  };
  for (const Case& c : cases) {
    // The index is preset so that a kOk result is seen to set it.
    size_t index = 99;
    EXPECT_EQ(SelectStartStep(c.client, c.base, c.versions, &index), c.result) << c.client;
    if (c.result == StartStepResult::kOk) {
      EXPECT_EQ(index, c.index) << c.client;
    }
  }
}

}  // namespace
