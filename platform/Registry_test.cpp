/*
 * Checks that the same export parses alike as UTF-8, as UTF-8 with a byte-order mark, and as
 * UTF-16LE with CRLF; that text without a valid header is refused; and that RegistryKey, pointed
 * at a file in a temporary folder through UPDATEPATCH_REGISTRY, answers like the narrow query.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/TempDirTest.h"

namespace platform {
namespace {

// The file as regedit writes it: UTF-16LE with a byte-order mark and CRLF line ends.
std::string Utf16Export(const std::string& ascii) {
  // Works only for ASCII input, one zero high byte per character; a carriage return unit is put
  // before each newline.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    if (c == '\n') out += std::string("\r\0", 2);
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string Data(const Registry& registry, const char* key, const char* name) {
  const RegistryValue* value = registry.FindValue(key, name);
  // Renders the type number, a colon, then the raw data, so terminators show up in the comparison.
  return value == nullptr ? "<none>" : std::to_string(value->type) + ":" + value->data;
}

TEST(RegistryTest, ReadsTheValueFormsOfAnExport) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Game]\n"
      "\"Plain\"=\"C:\\\\Games\\\\\\\"Q\\\"\"\n"
      "@=\"default\"\n"
      "; a comment\n"
      "\"Expand\"=hex(2):25,00,41,00,25,00,5c,00,\\\n"
      "  e5,65,00,00\n"
      "\"NoTerm\"=hex(1):41,00,42,00\n"
      "\"Count\"=dword:0000012c\n"
      "\"Blob\"=hex:01,ff\n"
      "\"Empty\"=hex(1):\n"
      "\"Gone\"=\"x\"\n"
      "\"Gone\"=-\n"
      "\"Broken\"=\"unterminated\n"
      "\"After\"=\"still read\"\n";
  // All three encodings must give identical results.
  for (const std::string& bytes : {text, Utf16Export(text), "\xEF\xBB\xBF" + text}) {
    Registry registry;
    ASSERT_TRUE(registry.Parse(bytes));
    const char* key = "hkey_local_machine\\software\\VENDOR\\game";
    // Length 15: "1:", the twelve unescaped characters, and the added terminator.
    EXPECT_EQ(Data(registry, key, "plain"), std::string("1:C:\\Games\\\"Q\"\0", 15));
    EXPECT_EQ(Data(registry, key, ""), std::string("1:default\0", 10));
    // Stored bytes converted to UTF-8 as they are: unexpanded, terminator kept.
    EXPECT_EQ(Data(registry, key, "Expand"), std::string("2:%A%\\\xE6\x97\xA5\0", 10));
    EXPECT_EQ(Data(registry, key, "NoTerm"), "1:AB");
    EXPECT_EQ(Data(registry, key, "Count"), std::string("4:\x2c\x01\0\0", 6));
    EXPECT_EQ(Data(registry, key, "Blob"), "3:\x01\xff");
    EXPECT_EQ(Data(registry, key, "Empty"), "1:");
    EXPECT_EQ(Data(registry, key, "Gone"), "<none>");
    // The unterminated quote is refused, and the next line is still read.
    EXPECT_EQ(Data(registry, key, "Broken"), "<none>");
    EXPECT_EQ(Data(registry, key, "After"), std::string("1:still read\0", 13));
    EXPECT_NE(registry.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE"), nullptr) << "parents exist";
    EXPECT_EQ(registry.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other"), nullptr);
  }
}

TEST(RegistryTest, RefusesWhatIsNotAnExport) {
  Registry registry;
  // Empty input, missing header, wrong header; the same registry is reused, so each failed Parse
  // must also leave it empty.
  for (const char* bytes : {"", "[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"b\"\n", "REGEDIT5\n"}) {
    EXPECT_FALSE(registry.Parse(bytes)) << bytes;
    EXPECT_EQ(registry.FindKey("HKEY_LOCAL_MACHINE\\X"), nullptr);
  }
  EXPECT_TRUE(registry.Parse("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\X]\r\n\"a\"=\"b\"\r\n"));
  EXPECT_EQ(Data(registry, "HKEY_LOCAL_MACHINE\\X", "a"), std::string("1:b\0", 4));
}

class RegistryKeyTest : public TempDirTest {
 protected:
  void TearDown() override {
    // Unset so later tests do not read this test's file.
    unsetenv("UPDATEPATCH_REGISTRY");
    TempDirTest::TearDown();
  }
  void UseRegistry(const std::string& bytes) {
    Put(At("registry.reg"), bytes);
    setenv("UPDATEPATCH_REGISTRY", At("registry.reg").c_str(), 1);
  }
};

TEST_F(RegistryKeyTest, QueriesLikeTheNarrowCall) {
  // 259 characters plus the terminator exactly fill the 260-byte buffer; "TooLong" needs one byte
  // more.
  std::string longText(259, 'x');
  UseRegistry(
      Utf16Export("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n"
                  "\"Fits\"=\"" +
                  longText + "\"\n\"TooLong\"=\"" + longText + "y\"\n"));
  RegistryKey key;
  EXPECT_FALSE(key.OpenLocalMachine("SOFTWARE\\B"));
  ASSERT_TRUE(key.OpenLocalMachine("software\\a"));
  char buffer[260] = {};
  uint32_t type = 0;
  uint32_t size = sizeof buffer;
  ASSERT_EQ(key.QueryValue("fits", &type, buffer, &size), RegStatus::kOk);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 260u);
  EXPECT_EQ(std::string(buffer), longText);
  char untouched[260] = {};
  size = sizeof untouched;
  EXPECT_EQ(key.QueryValue("TooLong", &type, untouched, &size), RegStatus::kMoreData);
  EXPECT_EQ(size, 261u);
  // kMoreData must copy nothing into the buffer.
  EXPECT_EQ(untouched[0], '\0');
  size = sizeof buffer;
  EXPECT_EQ(key.QueryValue("Missing", &type, buffer, &size), RegStatus::kNotFound);
  key.Close();
  EXPECT_EQ(key.QueryValue("fits", &type, buffer, &size), RegStatus::kNotFound);
}

TEST_F(RegistryKeyTest, MissingFileIsAnEmptyRegistry) {
  setenv("UPDATEPATCH_REGISTRY", At("absent.reg").c_str(), 1);
  RegistryKey key;
  EXPECT_FALSE(key.OpenLocalMachine("SOFTWARE"));
}

}  // namespace
}  // namespace platform
