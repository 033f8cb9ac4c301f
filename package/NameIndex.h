// In-memory hash index from a file name to a small integer (a position in its owner's list),
// without storing the names.
//
// Names are byte strings ending at their first zero byte; ASCII letters are folded to lower case
// and nothing else is. Two check hashes identify a name and a third picks its bucket; names
// whose three hashes agree are the same name. Insert always adds a node at the head of its
// chain, so Find returns the most recent Insert of a name. Names of kMaxName bytes or more are
// refused: Insert and Find return null. There is no removal; Clear frees everything.
//
// The bucket count chosen at Init never changes what Find returns. Internally each bucket's
// chain is split by check value A into sub-chains that double in number as the index fills:
// every node a Find could match lies in one sub-chain, in the order of the whole chain, so the
// result is that of walking the whole chain, without walking thousands of nodes per lookup.
#ifndef PACKAGE_NAMEINDEX_H_
#define PACKAGE_NAMEINDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

struct NameIndexNode {
  uint32_t value;
  uint32_t checkA;
  uint32_t checkB;
  NameIndexNode* next;
};

// The seeded name hash; stable within one run only (its table never leaves the process).
uint32_t NameHash(std::string_view text, uint32_t seed);

class NameIndex {
 public:
  static constexpr uint32_t kMaxName = 260;  // names must be shorter
  static constexpr uint32_t kSmallBuckets = 256;
  static constexpr uint32_t kLargeBuckets = 1024;
  // Owners that know their count pick 1024 buckets above 1024 names, 256 otherwise.
  static uint32_t BucketsFor(size_t names) { return names > 1024 ? kLargeBuckets : kSmallBuckets; }

  NameIndex() = default;
  ~NameIndex() { Clear(); }
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  bool Init(uint32_t bucketCount);  // false when the bucket array cannot be allocated
  // Prepares for about `names` Inserts so that they split no chains and allocate in few steps.
  // Changes nothing that Find returns; without memory it leaves the index as it was.
  void Reserve(size_t names);
  NameIndexNode* Insert(std::string_view name, uint32_t value);
  const NameIndexNode* Find(std::string_view name) const;
  void Clear();
  uint32_t bucketCount() const { return bucketCount_; }

 private:
  struct Key {
    uint32_t a, b, bucket;
  };
  bool MakeKey(std::string_view name, Key* key) const;
  size_t Slot(const Key& key) const {
    return (size_t{key.bucket % bucketCount_} << fanShift_) | (key.a & ((1u << fanShift_) - 1));
  }
  void Split();              // doubles the sub-chains; keeps the current ones when memory is short
  NameIndexNode* NewNode();  // null when memory is short

  // Nodes come from blocks that are only freed together, by Clear.
  struct Block;

  uint32_t bucketSeed_ = 0;
  uint32_t checkSeedA_ = 1;
  uint32_t checkSeedB_ = 2;
  uint32_t bucketCount_ = 0;
  uint32_t fanShift_ = 0;  // log2 of the sub-chains per bucket
  size_t nodes_ = 0;
  NameIndexNode** buckets_ = nullptr;  // bucketCount_ << fanShift_ sub-chain heads
  Block* blocks_ = nullptr;            // the newest block, which links to the older ones
  size_t blockFree_ = 0;               // unused nodes at the end of the newest block
  size_t nextBlockNodes_ = 0;          // the size of the next block, 0 for the default
};

#endif  // PACKAGE_NAMEINDEX_H_
