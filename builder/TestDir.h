// Test support: a fresh folder per test under UPDATEPATCH_TEST_TMP (or /tmp), removed
// afterwards, with whole-file helpers that go through the file seam.
#ifndef BUILDER_TESTDIR_H_
#define BUILDER_TESTDIR_H_

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder/FormatWriters.h"

class TestDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("UPDATEPATCH_TEST_TMP");
    boost::filesystem::path root(base != nullptr && *base != '\0' ? base : "/tmp");
    boost::filesystem::create_directories(root);
    dir_ = (root / boost::filesystem::unique_path("formats-%%%%-%%%%-%%%%")).string();
    boost::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    boost::system::error_code ec;
    boost::filesystem::remove_all(dir_, ec);
  }

  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    EXPECT_TRUE(WriteWholeFile(At(name), bytes));
    return At(name);
  }
  std::vector<uint8_t> Get(const std::string& name) const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(At(name), &bytes));
    return bytes;
  }

  std::string dir_;
};

#endif  // BUILDER_TESTDIR_H_
