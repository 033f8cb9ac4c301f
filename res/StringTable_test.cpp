/*
 * Checks the string table's bounds: out-of-range ids fail and leave the output alone, and each id
 * from 0 to 19 loads a non-empty text under 256 bytes.
 */
#include "res/StringTable.h"

#include <gtest/gtest.h>

namespace res {
namespace {

TEST(StringTableTest, KnownIdsLoadAndUnknownIdsLeaveTextAlone) {
  std::string text = "kept";
  for (int id : {-1, 20, 102}) {
    EXPECT_FALSE(LoadString(id, &text)) << id;
    EXPECT_EQ(text, "kept");
  }
  for (int id = 0; id <= 19; ++id) {
    ASSERT_TRUE(LoadString(id, &text)) << id;
    EXPECT_FALSE(text.empty()) << id;
    EXPECT_LT(text.size(), 256u) << "loaded through a 256-character buffer: " << id;
  }
  // One backslash per separator, as the registry expects it.
  EXPECT_EQ(String(kIdsRegistryKey), "SOFTWARE\\KORVANTE\\VESPR\\CH");
  // String turns a failed lookup into an empty result.
  EXPECT_EQ(String(20), "");
}

}  // namespace
}  // namespace res
