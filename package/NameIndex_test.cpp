#include "package/NameIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_view_literals;

// Values worked by hand from the fixed table entries (0, 1, 2, 7 and 255); they pin the
// signed widening of bytes above 0x7F, which enters both T's index and h2.
TEST(NameHash, FixedValues) {
  for (uint32_t seed : {0u, 1u, 2u, 200u}) EXPECT_EQ(NameHash("", seed), 0xDEADC0DEu);
  EXPECT_EQ(NameHash("\xff", 0), 0x5E96E1E9u);
  EXPECT_EQ(NameHash("\xff", 1), 0x5E9DD76Eu);
  EXPECT_EQ(NameHash("\xff\x01", 1), 0x3AD39889u);
  EXPECT_EQ(NameHash("\x07\x01", 0), 0x3AB81459u);
  // The text ends at its first zero byte.
  EXPECT_EQ(NameHash("\x07\x01\0junk"sv, 0), 0x3AB81459u);
}

class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(index_.Init(NameIndex::kSmallBuckets)); }
  uint32_t ValueOf(std::string_view name) {
    const NameIndexNode* n = index_.Find(name);
    return n ? n->value : 0xFFFFFFFF;
  }
  NameIndex index_;
};

TEST_F(NameIndexTest, FoldsAsciiLettersOnly) {
  ASSERT_NE(index_.Insert("Data\\Item.TXT", 1), nullptr);
  EXPECT_EQ(ValueOf("data\\item.txt"), 1u);
  EXPECT_EQ(ValueOf("DATA\\ITEM.TXT"), 1u);
  EXPECT_EQ(ValueOf("data\\item.tx"), 0xFFFFFFFFu);

  // Bytes above 0x7F are never folded: Latin-1 upper and lower A-umlaut stay distinct.
  ASSERT_NE(index_.Insert("\xC4pfel", 2), nullptr);
  EXPECT_EQ(ValueOf("\xC4PFEL"), 2u);
  EXPECT_EQ(ValueOf("\xE4pfel"), 0xFFFFFFFFu);
  // Nor are the bytes next to 'A' and 'Z', which a sloppy OR with 0x20 would turn into these.
  ASSERT_NE(index_.Insert("@[", 3), nullptr);
  EXPECT_EQ(ValueOf("`{"), 0xFFFFFFFFu);
  EXPECT_EQ(ValueOf("@["), 3u);
}

TEST_F(NameIndexTest, LatestInsertWins) {
  index_.Insert("a", 3);
  index_.Insert("A", 7);
  EXPECT_EQ(ValueOf("a"), 7u);
  ASSERT_NE(index_.Insert("", 9), nullptr);  // the empty name is a name like any other
  EXPECT_EQ(ValueOf(""), 9u);
}

TEST_F(NameIndexTest, NameLengthLimit) {
  const std::string longest(259, 'x');
  ASSERT_NE(index_.Insert(longest, 1), nullptr);
  EXPECT_EQ(ValueOf(longest), 1u);
  for (size_t n : {260u, 261u, 5000u}) {
    const std::string name(n, 'x');
    EXPECT_EQ(index_.Insert(name, 2), nullptr) << n;
    EXPECT_EQ(index_.Find(name), nullptr) << n;
  }
  // A long buffer whose name ends early at a zero byte is that shorter name.
  std::string padded = "short";
  padded.append(1, '\0').append(400, 'y');
  EXPECT_NE(index_.Insert(padded, 4), nullptr);
  EXPECT_EQ(ValueOf("SHORT"), 4u);
}

// One bucket puts every name on the same chain: a miss must not match a neighbour.
TEST(NameIndex, MissOnASharedChain) {
  NameIndex index;
  ASSERT_TRUE(index.Init(1));
  for (uint32_t i = 0; i < 100; ++i) index.Insert("file" + std::to_string(i), i);
  EXPECT_EQ(index.Find("file100"), nullptr);
  EXPECT_EQ(index.Find("file"), nullptr);
  ASSERT_NE(index.Find("file42"), nullptr);
  EXPECT_EQ(index.Find("FILE42")->value, 42u);
}

// Many names in few buckets: every one is found, and a name inserted twice before the index
// grew still answers with its later value, so reorganising the chains keeps their order.
TEST(NameIndex, ManyNamesKeepTheirLatestValue) {
  NameIndex index;
  ASSERT_TRUE(index.Init(NameIndex::kSmallBuckets));
  index.Insert("twice", 1);
  index.Insert("TWICE", 2);
  const uint32_t kNames = 200000;
  for (uint32_t i = 0; i < kNames; ++i)
    ASSERT_NE(index.Insert("dir\\sub\\name" + std::to_string(i) + ".dat", i), nullptr);
  index.Insert("Dir\\Sub\\Name77.dat", 999);
  EXPECT_EQ(index.Find("twice")->value, 2u);
  for (uint32_t i = 0; i < kNames; ++i) {
    const NameIndexNode* n = index.Find("DIR\\SUB\\NAME" + std::to_string(i) + ".DAT");
    ASSERT_NE(n, nullptr) << i;
    EXPECT_EQ(n->value, i == 77 ? 999u : i);
  }
  EXPECT_EQ(index.Find("dir\\sub\\name200000.dat"), nullptr);
  EXPECT_EQ(index.bucketCount(), NameIndex::kSmallBuckets);
}

TEST(NameIndex, LifeCycle) {
  NameIndex index;
  EXPECT_EQ(index.Insert("x", 1), nullptr);  // not initialised
  EXPECT_EQ(index.Find("x"), nullptr);
  EXPECT_FALSE(index.Init(0));
  ASSERT_TRUE(index.Init(NameIndex::kLargeBuckets));
  EXPECT_EQ(index.bucketCount(), 1024u);
  index.Clear();  // empty chains: only the bucket array goes
  EXPECT_EQ(index.Find("x"), nullptr);
  ASSERT_TRUE(index.Init(NameIndex::kSmallBuckets));
  index.Insert("x", 5);
  ASSERT_TRUE(index.Init(NameIndex::kSmallBuckets));  // starts over, freeing the old nodes
  EXPECT_EQ(index.Find("x"), nullptr);
  EXPECT_EQ(NameIndex::BucketsFor(1024), 256u);
  EXPECT_EQ(NameIndex::BucketsFor(1025), 1024u);
}

}  // namespace
