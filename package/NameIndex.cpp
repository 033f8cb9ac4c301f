#include "package/NameIndex.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Nine entries are fixed by the format's history (0..7 and 255); the others are this
// implementation's own, all in [0x25565, 0xE54BA]. Hash values never leave the process.
constexpr uint32_t kTable[256] = {
    0x697A5, 0x6045C, 0xAB4E2, 0x409E4, 0x71209, 0x32392, 0xA7292, 0xB09FC, 0xE0ED3, 0xC1185,
    0x9B947, 0x94350, 0x9C236, 0x3798B, 0xB6859, 0xB79CB, 0xDE133, 0xB4D5A, 0xB50F7, 0xCB242,
    0x671F2, 0x286D8, 0x26CC1, 0x73CA9, 0x2B5EA, 0x82ED7, 0x4696B, 0x74B7C, 0xC4E31, 0xE15D1,
    0xCDFD6, 0xC253C, 0x3A837, 0xBD0CF, 0x4C75E, 0x975E0, 0xCB652, 0x2A418, 0xA5E9C, 0x5A1D5,
    0x272DD, 0xB94F9, 0xCF230, 0x2BA7C, 0x5E9BA, 0x9FD51, 0x7B29F, 0x4A825, 0x7228D, 0x4601E,
    0xBB183, 0xCA919, 0xE07BF, 0x7C5FD, 0xD2577, 0x9D1EA, 0xE3941, 0x8257E, 0xC1C11, 0x486EE,
    0xB4654, 0x64FA7, 0xD843B, 0xDB406, 0x6AB55, 0x85DA4, 0x3A46A, 0x8F01A, 0x82858, 0x29E92,
    0x93DE0, 0xB5F72, 0x5CF92, 0x9DDC9, 0xDB089, 0xCDAA9, 0x82909, 0x5A2E6, 0xC2A01, 0x6FC06,
    0xE187C, 0x611FA, 0xD861D, 0xDB2F7, 0x5DE8E, 0xC0DDB, 0x486E8, 0x7514E, 0xCEB66, 0x9C643,
    0xB5461, 0x8264B, 0xC55F6, 0xCC579, 0xA82B0, 0x34631, 0x5DFCB, 0x7CC2D, 0x7E1DB, 0x6C37A,
    0x3C9E8, 0x7FF3B, 0xB0934, 0xA7F53, 0xB2A58, 0x26418, 0x2D841, 0x72C7E, 0xB801A, 0xC9471,
    0xC3695, 0xA1AD4, 0x4BBA6, 0xA901B, 0x786B3, 0x9CE88, 0xCABF8, 0x309D9, 0x98DCB, 0xC2F67,
    0x7F388, 0xCDF56, 0x862AB, 0xBF945, 0xB3924, 0xB3144, 0x36D5E, 0xA7553, 0x9EE6A, 0x9439E,
    0x3E539, 0x262F8, 0xD34CB, 0xBEEBE, 0x3AA8A, 0x3A0E3, 0x662FF, 0x54108, 0xC4793, 0x630A6,
    0x67A8E, 0xBD092, 0x86493, 0x2E8AB, 0x45A04, 0x90086, 0xE0E0D, 0x8FB57, 0x5E719, 0x705C7,
    0x86CA9, 0x66A7E, 0x31FDA, 0x891A1, 0x2A326, 0x8ABD8, 0x3D855, 0x9BDA5, 0xB4B32, 0x27FFE,
    0xCAFF8, 0x438B5, 0x4C16D, 0x30998, 0x47796, 0x84C52, 0x8C193, 0xC2FDB, 0x734B8, 0x26085,
    0x66017, 0x6FD1A, 0xDDA04, 0x33DE4, 0xE5441, 0x95745, 0x6F095, 0x8D4DE, 0x97D58, 0x2C3E4,
    0xC3F83, 0x663FA, 0x8183D, 0xA8F9D, 0x8B727, 0xC6FF1, 0x5DB52, 0x80C19, 0x65438, 0xC0661,
    0x5C7E6, 0x52A7D, 0x87596, 0x4435F, 0x947B6, 0xAD236, 0x466FA, 0x809FD, 0xBC078, 0x36CD0,
    0xA22AD, 0xCEE9A, 0x950B0, 0xBB917, 0x8B8F2, 0x31FFA, 0x7730D, 0x69BCB, 0x67BD4, 0x2FCB5,
    0xA5260, 0x867A5, 0x4B357, 0x8ED39, 0xA567E, 0x84A35, 0x8D32F, 0x32EFD, 0xCA122, 0xADB9F,
    0x9EF15, 0x9543A, 0x6494B, 0x2AF4D, 0x78E77, 0x3083C, 0x28A25, 0x5AB60, 0x62EB1, 0x97687,
    0xB90E7, 0x7E06D, 0xC64E6, 0x8FD34, 0x6D088, 0x829FE, 0x26980, 0x395A7, 0xC068F, 0x5BFFA,
    0x7976F, 0xB4B1C, 0xB6B6C, 0x7BD49, 0x70E09, 0x82709, 0xCBDB8, 0x47AF9, 0x8A374, 0xDE796,
    0x60F93, 0xD3FD6, 0x26F9E, 0x62E1B, 0x259C1, 0xDA122,
};

constexpr uint32_t kH1 = 0xDEADC0DE;
constexpr uint32_t kH2 = 0x7FED7FED;

// One round of the hash; c is the byte read as signed and widened, as the format was defined.
inline void Mix(uint32_t* h1, uint32_t* h2, uint32_t c, uint32_t seed) {
  *h1 = (*h1 + *h2) ^ kTable[(c + seed) & 0xFF];
  *h2 = *h2 * 33 + c + *h1 + 3;
}

inline uint32_t Widen(uint8_t byte) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
}

// Length of `text` up to its first zero byte.
inline size_t NameLength(std::string_view text) {
  const void* zero = std::memchr(text.data(), 0, text.size());
  return zero ? static_cast<size_t>(static_cast<const char*>(zero) - text.data()) : text.size();
}

// Blocks start small, for the many indexes of a few names, and grow to a size that malloc
// still serves from (and returns to) its heap.
constexpr size_t kFirstBlockNodes = 32;
constexpr size_t kMaxBlockNodes = 4096;

}  // namespace

struct NameIndex::Block {
  Block* older;
  size_t count;
  NameIndexNode* nodes() { return reinterpret_cast<NameIndexNode*>(this + 1); }
};

uint32_t NameHash(std::string_view text, uint32_t seed) {
  uint32_t h1 = kH1, h2 = kH2;
  size_t n = NameLength(text);
  for (size_t i = 0; i < n; ++i) Mix(&h1, &h2, Widen(static_cast<uint8_t>(text[i])), seed);
  return h1;
}

bool NameIndex::MakeKey(std::string_view name, Key* key) const {
  size_t n = NameLength(name);
  if (n >= kMaxName || buckets_ == nullptr) return false;
  // The three hashes in one pass, folding ASCII letters on the way: nothing is copied.
  uint32_t a1 = kH1, a2 = kH2, b1 = kH1, b2 = kH2, c1 = kH1, c2 = kH2;
  for (size_t i = 0; i < n; ++i) {
    uint8_t byte = static_cast<uint8_t>(name[i]);
    if (static_cast<unsigned>(byte - 'A') < 26) byte += 'a' - 'A';
    uint32_t c = Widen(byte);
    Mix(&a1, &a2, c, checkSeedA_);
    Mix(&b1, &b2, c, checkSeedB_);
    Mix(&c1, &c2, c, bucketSeed_);
  }
  *key = {a1, b1, c1};
  return true;
}

bool NameIndex::Init(uint32_t bucketCount) {
  Clear();
  if (bucketCount == 0) return false;
  buckets_ = new (std::nothrow) NameIndexNode*[bucketCount]();
  if (buckets_ == nullptr) return false;
  bucketCount_ = bucketCount;
  return true;
}

NameIndexNode* NameIndex::Insert(std::string_view name, uint32_t value) {
  Key key;
  if (!MakeKey(name, &key)) return nullptr;
  NameIndexNode* node = NewNode();
  if (node == nullptr) return nullptr;
  if (++nodes_ > (size_t{bucketCount_} << fanShift_) * 2) Split();
  NameIndexNode** head = &buckets_[Slot(key)];
  *node = {value, key.a, key.b, *head};
  *head = node;
  return node;
}

NameIndexNode* NameIndex::NewNode() {
  static_assert(sizeof(Block) % alignof(NameIndexNode) == 0);
  if (blockFree_ == 0) {
    size_t count = nextBlockNodes_ ? nextBlockNodes_ : kFirstBlockNodes;
    if (blocks_ != nullptr && nextBlockNodes_ == 0) {
      count = blocks_->count < kMaxBlockNodes ? blocks_->count * 2 : kMaxBlockNodes;
    }
    void* memory = ::operator new(sizeof(Block) + count * sizeof(NameIndexNode), std::nothrow);
    if (memory == nullptr) return nullptr;
    blocks_ = new (memory) Block{blocks_, count};
    blockFree_ = count;
    nextBlockNodes_ = 0;
  }
  return new (blocks_->nodes() + (blocks_->count - blockFree_--)) NameIndexNode;
}

void NameIndex::Reserve(size_t names) {
  if (buckets_ == nullptr) return;
  const size_t wanted = nodes_ + names;
  // The fan that Insert would have split up to by then, so that the chains are split once.
  uint32_t shift = fanShift_;
  while (shift < 24 && wanted > (size_t{bucketCount_} << shift) * 2) ++shift;
  if (shift > fanShift_ && nodes_ == 0) {
    // Empty chains need no splitting: the heads are all null at any fan.
    auto* grown = new (std::nothrow) NameIndexNode*[size_t{bucketCount_} << shift]();
    if (grown != nullptr) {
      delete[] buckets_;
      buckets_ = grown;
      fanShift_ = shift;
    }
  }
  while (fanShift_ < shift) {
    const uint32_t before = fanShift_;
    Split();
    if (fanShift_ == before) break;
  }
  if (names > blockFree_) {
    nextBlockNodes_ = std::clamp(names - blockFree_, kFirstBlockNodes, kMaxBlockNodes);
  }
}

const NameIndexNode* NameIndex::Find(std::string_view name) const {
  Key key;
  if (!MakeKey(name, &key)) return nullptr;
  for (const NameIndexNode* n = buckets_[Slot(key)]; n != nullptr; n = n->next) {
    if (n->checkA == key.a && n->checkB == key.b) return n;
  }
  return nullptr;
}

void NameIndex::Split() {
  // Beyond 2^24 sub-chains per bucket the lookups are short anyway.
  if (fanShift_ >= 24) return;
  const size_t fan = size_t{1} << fanShift_;
  const size_t slots = size_t{bucketCount_} << fanShift_;
  auto* grown = new (std::nothrow) NameIndexNode*[slots * 2]();
  if (grown == nullptr) return;
  // Sub-chain s of a bucket splits into s and s + fan by the next bit of A. Appending at the
  // tails keeps each chain's order, which is what makes Find return the latest Insert.
  for (size_t i = 0; i < slots; ++i) {
    size_t bucket = i >> fanShift_, sub = i & (fan - 1);
    NameIndexNode** tails[2] = {&grown[(bucket << (fanShift_ + 1)) | sub],
                                &grown[(bucket << (fanShift_ + 1)) | (sub + fan)]};
    for (NameIndexNode* n = buckets_[i]; n != nullptr;) {
      NameIndexNode* next = n->next;
      NameIndexNode**& tail = tails[(n->checkA >> fanShift_) & 1];
      n->next = nullptr;
      *tail = n;
      tail = &n->next;
      n = next;
    }
  }
  delete[] buckets_;
  buckets_ = grown;
  ++fanShift_;
}

void NameIndex::Clear() {
  delete[] buckets_;
  while (blocks_ != nullptr) {
    Block* older = blocks_->older;
    ::operator delete(blocks_);
    blocks_ = older;
  }
  blockFree_ = 0;
  nextBlockNodes_ = 0;
  buckets_ = nullptr;
  bucketCount_ = 0;
  fanShift_ = 0;
  nodes_ = 0;
}
