// Test support: the per-test folder of platform::TempDirTest, with whole-file helpers in the
// byte-vector form the format writers use, going through the file seam.
#ifndef BUILDER_TESTDIR_H_
#define BUILDER_TESTDIR_H_

#include <string>
#include <vector>

#include "builder/FormatWriters.h"
#include "platform/TempDirTest.h"

class TestDir : public platform::TempDirTest {
 protected:
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    EXPECT_TRUE(WriteWholeFile(At(name), bytes));
    return At(name);
  }
  std::vector<uint8_t> Get(const std::string& name) const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(At(name), &bytes));
    return bytes;
  }
};

#endif  // BUILDER_TESTDIR_H_
