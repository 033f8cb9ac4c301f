// Test support: a fresh folder per test under UPDATEPATCH_TEST_TMP (or /tmp), removed afterwards,
// with small helpers to put and get whole files.
#ifndef PLATFORM_TEMPDIRTEST_H_
#define PLATFORM_TEMPDIRTEST_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

// Gives each test a fresh folder made by mkdtemp under UPDATEPATCH_TEST_TMP, or /tmp when that is
// unset or empty, and removes it afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("UPDATEPATCH_TEST_TMP");
    boost::filesystem::path root = base != nullptr && *base != '\0'
                                       ? boost::filesystem::path(base)
                                       : boost::filesystem::path("/tmp");
    // mkdtemp does not create parents, so the base must exist first.
    boost::filesystem::create_directories(root);
    std::string pattern = (root / "platform-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern then holds the created path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    boost::system::error_code ec;
    // The error_code form keeps TearDown from throwing when the folder is already gone.
    boost::filesystem::remove_all(dir_, ec);
  }

  std::string At(const std::string& name) const { return dir_ + "/" + name; }

  static void Put(const std::string& path, const std::string& bytes) {
    // Binary mode prevents newline translation; the temporary stream flushes and closes at the end
    // of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Names in a folder, sorted, separated by spaces.
  static std::string List(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : boost::filesystem::directory_iterator(path))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }

  std::string dir_;
};

}  // namespace platform

#endif  // PLATFORM_TEMPDIRTEST_H_
