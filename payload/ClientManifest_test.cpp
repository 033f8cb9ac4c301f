/*
 * Checks ClientManifest::Load and FindPackage against manifests assembled field by field here, and
 * confirms that MakeClientManifest and WriteClientManifest produce the same bytes as these
 * fixtures. The refusal tests change each header field, the digest, the body and the zlib data,
 * give entry counts and texts that do not fit, and cut the file at every length. One test rewrites
 * the length word with a matching digest, so that only the length bound or zlib can reject it. The
 * FindPackage cases fix the entry order, case sensitivity and the four-character cut.
 */
#include "payload/ClientManifest.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Packs/FormatConstants.h"
#include "Packs/PackedBlock.h"
#include "builder/ByteFixture.h"
#include "builder/FormatWriters.h"
#include "builder/TestDir.h"
#include "payload/Md5.h"

namespace {

// A manifest assembled field by field around an unpacked body.
Bytes Manifest(uint8_t version, const ProgramId& stored, const Bytes& unpacked,
               bool upper = false) {
  // The digest is taken over the packed body and stored masked, followed by a zero. The ProgramId
  // goes in as given, so version 3 callers pass the masked form.
  const Bytes body = MakePackedBlock(unpacked.data(), unpacked.size());
  char hex[33];
  Md5Hex(static_cast<uint32_t>(body.size()), body.data(), hex);
  Bytes out = {'P', 'A', version};
  for (int i = 0; i < 32; ++i) {
    // With upper set, the stored text differs from Md5Hex's lowercase output only in letter case.
    const char c = upper ? static_cast<char>(std::toupper(hex[i])) : hex[i];
    out.push_back(static_cast<uint8_t>(c ^ format::kFormatMask));
  }
  out.push_back(0);
  out.insert(out.end(), stored.begin(), stored.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Writes a count word, then two 260-byte texts and a flag of 1 for each entry. Passing count lets
// a body claim more records than it holds.
Bytes Body(const std::vector<std::array<std::string, 2>>& entries, uint32_t count = ~0u) {
  Bytes b;
  Put32(&b, count == ~0u ? static_cast<uint32_t>(entries.size()) : count);
  for (const auto& e : entries) {
    PutText(&b, e[0], 260);
    PutText(&b, e[1], 260);
    b.push_back(1);
  }
  return b;
}

constexpr ProgramId kId = {0x11, 0x22, 0x33, 0x44};
// kMaskedId is the stored form for version 3; FixtureMatchesWriterAndReader checks that loading it
// gives kId.
constexpr ProgramId kMaskedId = {0x11 ^ 0x6B, 0x22 ^ 0x6B, 0x33 ^ 0x6B, 0x44 ^ 0x6B};

class ClientManifestTest : public TestDir {
 protected:
  bool Load(const Bytes& bytes) { return manifest_.Load(Put("res.pak", bytes)); }
  ClientManifest manifest_;
};

TEST_F(ClientManifestTest, FixtureMatchesWriterAndReader) {
  const Bytes body = Body({{"items.pak", "\\data"}});
  for (uint8_t version : {2, 3}) {
    const Bytes expected = Manifest(version, version == 3 ? kMaskedId : kId, body);
    ManifestEntry entry;
    ASSERT_TRUE(MakeManifestEntry("items.pak", "\\data", 1, &entry));
    // The version 3 expectation uses kMaskedId, so the writer must mask the ProgramId itself.
    EXPECT_EQ(MakeClientManifest(version, kId, {entry}), expected);
    ASSERT_TRUE(WriteClientManifest(At("w"), version, kId, {entry}));
    EXPECT_EQ(Get("w"), expected);

    ASSERT_TRUE(Load(expected));
    EXPECT_EQ(manifest_.programId, kId);
    ASSERT_EQ(manifest_.entries.size(), 1u);
    EXPECT_STREQ(manifest_.entries[0].fileName, "items.pak");
    EXPECT_STREQ(manifest_.entries[0].folder, "\\data");
    EXPECT_EQ(manifest_.entries[0].packageFlag, 1);
  }
  // The builder gives no bytes for version 1, matching Load's refusal of it.
  EXPECT_TRUE(MakeClientManifest(1, kId, {}).empty());
}

TEST_F(ClientManifestTest, Refused) {
  const Bytes good = Manifest(2, kId, Body({{"a.pak", ""}}));
  ASSERT_TRUE(Load(good));
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  Bytes package = good;
  package[0] = 'P';
  package[1] = 'K';
  // Index 45 lies inside the zlib stream, after the 40-byte header and the 4-byte length word.
  // Changing version to 1 or 4, or the terminator at 35, tests the header checks.
  const Bytes cases[] = {
      package,
      with(2, 1),
      with(2, 4),
      with(35, 1),                                            // the digest's terminator
      with(3, good[3] ^ 1),                                   // digest text
      with(good.size() - 1, good.back() ^ 1),                 // body (and its key byte)
      with(45, good[45] ^ 0x80),                              // zlib data
      Manifest(2, kId, Body({{"a.pak", ""}}), true),          // uppercase digest
      Manifest(2, kId, Body({}, 1)),                          // n larger than the body holds
      Manifest(2, kId, {1, 2, 3}),                            // no room for n
      Manifest(2, kId, Body({{std::string(260, 'n'), ""}})),  // unterminated name
      Manifest(2, kId, Body({{"a.pak", std::string(260, 'f')}})),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Entries hold two records before each refused load, so leftover state from the good load
    // plays no part.
    manifest_.entries.assign(2, ManifestEntry{});
    EXPECT_FALSE(Load(cases[i])) << i;
  }
  // Every cut of the file, including 36 to 40 bytes with a valid version.
  for (size_t keep = 0; keep < good.size(); ++keep) {
    // A cut at 36 to 39 bytes fails while reading the ProgramId, a cut at 40 to 44 bytes fails the
    // size test, and longer cuts fail the digest.
    EXPECT_FALSE(Load(Bytes(good.begin(), good.begin() + keep))) << keep;
  }
  EXPECT_FALSE(manifest_.Load(At("missing")));
}

TEST_F(ClientManifestTest, LengthWordIsCheckedAndBounded) {
  Bytes good = Manifest(2, kId, Body({{"a.pak", ""}}));
  // A length word rewritten (with a matching digest) far beyond what the stream can give.
  Bytes body(good.begin() + 40, good.end());
  // The digest is recomputed below, so the load reaches the length bound and is refused there.
  MaskLength(0xFFFFFFF0u, body.back(), body.data());
  Bytes bad(good.begin(), good.begin() + 40);
  char hex[33];
  Md5Hex(static_cast<uint32_t>(body.size()), body.data(), hex);
  for (int i = 0; i < 32; ++i) bad[3 + i] = static_cast<uint8_t>(hex[i] ^ format::kFormatMask);
  bad.insert(bad.end(), body.begin(), body.end());
  EXPECT_FALSE(Load(bad));
  // One too small: zlib cannot finish.
  MaskLength(4 + 521 - 1, body.back(), body.data());
  Md5Hex(static_cast<uint32_t>(body.size()), body.data(), hex);
  for (int i = 0; i < 32; ++i) bad[3 + i] = static_cast<uint8_t>(hex[i] ^ format::kFormatMask);
  // bad already holds the previous body, so the new body is copied over it in place.
  std::copy(body.begin(), body.end(), bad.begin() + 40);
  EXPECT_FALSE(Load(bad));
}

TEST_F(ClientManifestTest, EmptyBody) {
  ASSERT_TRUE(Load(Manifest(3, kMaskedId, Body({}))));
  EXPECT_TRUE(manifest_.entries.empty());
  // With no entries, every path gives -1.
  EXPECT_EQ(manifest_.FindPackage("\\data\\x"), -1);
}

TEST_F(ClientManifestTest, FindPackage) {
  ASSERT_TRUE(Load(Manifest(2, kId,
                            Body({{"items.pak", "\\data"},
                                  {"items.pak", "\\data"},
                                  {"data.pak", "\\other"},
                                  {"a", ""}}))));
  // "\a" comes from the empty folder with "a". With fewer than four characters it is not cut, so
  // "\a\b" matches entry 3.
  struct Case {
    const char* path;
    int32_t expected;
  } cases[] = {
      {"\\data\\items\\sword.txt", 0},  // earlier of two matching entries
      {"\\data\\items.txt", -1},
      {"\\data\\itemsx\\a.txt", -1},
      {"\\DATA\\items\\sword.txt", -1},  // case-sensitive
      {"\\data\\items", -1},             // must be longer than the stem
      {"\\other\\data\\x.txt", 2},
      {"\\a\\b", 3},  // "\a" has fewer than four characters: used whole
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(manifest_.FindPackage(c.path), c.expected) << c.path;
}

}  // namespace
