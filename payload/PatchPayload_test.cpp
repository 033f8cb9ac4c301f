/*
 * Builds installer images byte by byte or through PayloadWriter, writes them into a test directory
 * and loads them with PatchPayload, checking fields, lookups, extraction and the package code. A
 * message box handler collects every shown text, so each test states exactly which failures speak
 * and which stay silent. LargestAllocation probes wrap loads of damaged sizes to show that no
 * allocation grows with a count read from the file. Hand-built byte layouts are compared with the
 * writer's output, so the writer and the reader are both held to the same fixture.
 */
#include "payload/PatchPayload.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "Packs/FormatConstants.h"
#include "builder/ByteFixture.h"
#include "builder/LargestAllocation.h"
#include "builder/PayloadWriter.h"
#include "builder/TestDir.h"
#include "payload/Md5.h"
#include "platform/MessageBox.h"

namespace {

// The kind byte then the 12 marker characters without a terminator: the 13 bytes Load reads at the
// file's end.
void PutMarker(Bytes* b, uint8_t kind) {
  b->push_back(kind);
  b->insert(b->end(), {'#', 'P', 'A', 'T', 'C', 'H', 'F', 'I', 'L', 'E', '$', '@'});
}
// Each hex character is masked as LoadKind2 unmasks it; upper makes a digest that can never equal
// Md5Hex's lowercase text.
void PutDigest(Bytes* b, const Bytes& block, bool upper = false) {
  char hex[33];
  Md5Hex(static_cast<uint32_t>(block.size()), block.data(), hex);
  for (int i = 0; i < 32; ++i) {
    const char c = upper ? static_cast<char>(std::toupper(hex[i])) : hex[i];
    b->push_back(static_cast<uint8_t>(c ^ format::kFormatMask));
  }
}
// compressBound sizes the buffer for the worst case; the result is then trimmed to the length zlib
// wrote.
Bytes Compress(const Bytes& plain) {
  uLongf size = compressBound(plain.size());
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, plain.data(), plain.size()), Z_OK);
  out.resize(size);
  return out;
}

// Appends a kind-2 tail for `header` (already unpacked) to `image`, with C and U as given or
// taken from the data.
Bytes Kind2(Bytes image, const Bytes& header, int64_t unpacked = -1, bool upper = false) {
  const Bytes packed = Compress(header);
  image.insert(image.end(), packed.begin(), packed.end());
  Put32(&image, static_cast<uint32_t>(packed.size()));
  // A negative unpacked stores the true header size; any other value lets a test shrink or stretch
  // U.
  Put32(&image, static_cast<uint32_t>(unpacked < 0 ? header.size() : unpacked));
  PutDigest(&image, packed, upper);
  PutMarker(&image, 2);
  return image;
}

// The fixed start of a kind-2 header: lencode, strCode, need version.
Bytes HeaderStart(uint32_t lencode, const Bytes& code, const std::string& need) {
  Bytes h;
  Put32(&h, lencode);
  h.insert(h.end(), code.begin(), code.end());
  // The code is padded with zeros to the full 256 bytes, so the need version starts at offset 260
  // and ends at 284.
  h.insert(h.end(), kStrCodeSize - code.size(), 0);
  PutText(&h, need, 24);
  return h;
}

// 260 + 4 + 4 = 268 bytes, the record size both loaders step by.
void PutRecord(Bytes* b, const std::string& name, uint32_t offset, uint32_t size) {
  PutText(b, name, 260);
  Put32(b, offset);
  Put32(b, size);
}

class PatchPayloadTest : public TestDir {
 protected:
  void SetUp() override {
    TestDir::SetUp();
    platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string& caption, platform::MessageButtons) {
          // Messages with an empty caption are kept as their text; any other caption shows up
          // tagged, so a test would notice it.
          messages_.push_back(caption.empty() ? text : "caption:" + caption);
          return platform::MessageResult::kOk;
        });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    TestDir::TearDown();
  }
  // Clears earlier messages so each Load is checked on its own output.
  bool Load(const Bytes& file) {
    messages_.clear();
    path_ = Put("installer", file);
    return payload_.Load(path_);
  }
  std::string Messages() const {
    std::string all;
    for (const auto& m : messages_) all += (all.empty() ? "" : "|") + m;
    return all;
  }

  PatchPayload payload_;
  std::vector<std::string> messages_;
  std::string path_;
};

// Eight bytes, so stored data appended right after it starts at offset 8, as the expected records
// state.
const Bytes kImage = {'M', 'Z', 'i', 'm', 'a', 'g', 'e', '!'};

// What the writer appends, behind the stand-in program image.
Bytes Written(const PayloadWriter& writer) {
  Bytes built;
  // The image size is passed as the base, so record offsets point past the image that is prepended
  // next.
  EXPECT_TRUE(writer.Build(kImage.size(), &built));
  built.insert(built.begin(), kImage.begin(), kImage.end());
  return built;
}

// Kind 1 written out field by field: the writer and the reader must both agree with it.
TEST_F(PatchPayloadTest, Kind1FixtureMatchesWriterAndReader) {
  Bytes expected = kImage;
  expected.insert(expected.end(), {'x', 'y', 'z'});  // "\a.lst" at 8
  PutRecord(&expected, "\\a.lst", 8, 3);
  PutText(&expected, "1.02", 24);  // versions[1] lies further from the trailer
  PutText(&expected, "1.01", 24);
  // N = 2 and, after the need version, S = 268 for the one record.
  Put32(&expected, 2);
  PutText(&expected, "1.00", 24);
  Put32(&expected, 268);
  PutMarker(&expected, 1);

  PayloadWriter writer;
  writer.SetKind(1);
  writer.SetNeedVersion("1.00");
  writer.AddVersion("1.01");
  writer.AddVersion("1.02");
  writer.AddFile("\\a.lst", {'x', 'y', 'z'});
  EXPECT_EQ(Written(writer), expected);

  ASSERT_TRUE(Load(expected));
  EXPECT_EQ(payload_.needVersion, "1.00");
  EXPECT_EQ(payload_.versions, (std::vector<std::string>{"1.01", "1.02"}));
  ASSERT_EQ(payload_.files.size(), 1u);
  EXPECT_EQ(payload_.SizeOf("\\A.LST"), 3);
  char buffer[4] = {};
  ASSERT_TRUE(payload_.Extract(path_, "\\a.lst", buffer));
  EXPECT_STREQ(buffer, "xyz");
  // A kind-1 load leaves lencode at 0, so only the terminator is written.
  char code[4] = {'?'};
  payload_.DecodePackageCode(code);
  EXPECT_EQ(code[0], 0);
  EXPECT_EQ(Messages(), "");
}

TEST_F(PatchPayloadTest, Kind2FixtureMatchesWriterAndReader) {
  Bytes image = kImage;
  image.insert(image.end(), {'x', 'y', 'z'});
  Bytes header = HeaderStart(3, {0xfe, 0xff, 0xfc}, "1.00");  // code "abc"
  // Versions count 1, then after that version a files count of 1.
  Put32(&header, 1);
  PutText(&header, "1.01", 24);
  Put32(&header, 1);
  PutRecord(&header, "\\a.lst", 8, 3);
  const Bytes expected = Kind2(image, header);

  PayloadWriter writer;
  writer.SetNeedVersion("1.00");
  writer.AddVersion("1.01");
  writer.SetPackageCode("abc");
  writer.AddFile("\\a.lst", {'x', 'y', 'z'});
  EXPECT_EQ(Written(writer), expected);

  ASSERT_TRUE(Load(expected));
  EXPECT_EQ(payload_.needVersion, "1.00");
  EXPECT_EQ(payload_.versions, std::vector<std::string>{"1.01"});
  EXPECT_EQ(payload_.lencode, 3u);
  char code[256];
  payload_.DecodePackageCode(code);
  EXPECT_STREQ(code, "abc");
  char buffer[4] = {};
  ASSERT_TRUE(payload_.Extract(path_, "\\A.lst", buffer));
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_EQ(Messages(), "");
}

TEST_F(PatchPayloadTest, AppendToCopiesTheExecutable) {
  const std::string exe = Put("exe", kImage);
  PayloadWriter writer;
  writer.SetNeedVersion("1.0");
  writer.AddVersion("1.1");
  writer.AddFile("\\f.enz", {1, 2, 3, 4});
  // AppendTo copies the executable and adds the payload; the output starts with the image bytes
  // unchanged.
  ASSERT_TRUE(writer.AppendTo(exe, At("out")));
  const Bytes out = Get("out");
  ASSERT_GT(out.size(), kImage.size());
  EXPECT_TRUE(std::equal(kImage.begin(), kImage.end(), out.begin()));
  ASSERT_TRUE(payload_.Load(At("out")));
  uint8_t buffer[4];
  ASSERT_TRUE(payload_.Extract(At("out"), "\\f.enz", buffer));
  EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes({1, 2, 3, 4}));
  // A missing source executable makes AppendTo fail.
  EXPECT_FALSE(writer.AppendTo(At("missing"), At("out2")));
}

TEST_F(PatchPayloadTest, Kind1Tables) {
  // S = 268 * 3 + 100: three records, the rest ignored; a 24-character version is read whole.
  Bytes file = kImage;
  for (int i = 0; i < 3; ++i) PutRecord(&file, "\\n" + std::to_string(i), 0, 1);
  file.insert(file.end(), 100, 0xEE);
  PutText(&file, "123456789012345678901234", 24);
  Put32(&file, 1);
  PutText(&file, "1.0", 24);
  Put32(&file, 268 * 3 + 100);
  PutMarker(&file, 1);
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(payload_.files.size(), 3u);
  EXPECT_EQ(payload_.versions, std::vector<std::string>{"123456789012345678901234"});

  // S = 0 and N negative: no files, no versions.
  Bytes empty = kImage;
  // 0xFFFFFFFF reads as -1 as a signed count and is treated as zero.
  Put32(&empty, 0xFFFFFFFF);
  PutText(&empty, "1.0", 24);
  Put32(&empty, 0);
  PutMarker(&empty, 1);
  ASSERT_TRUE(Load(empty));
  EXPECT_TRUE(payload_.files.empty());
  EXPECT_TRUE(payload_.versions.empty());
  EXPECT_EQ(payload_.Find("\\n0"), nullptr);  // nothing left from the earlier load
}

// Each case fails the 64-bit size check: N = 1 needs 45 + 24 = 69 bytes and S = 9 needs 54, while
// the file holds 53.
TEST_F(PatchPayloadTest, Kind1SizesBeyondTheFileFailSilently) {
  struct Case {
    uint32_t count, tableSize;
  } cases[] = {{0x7FFFFFFF, 0}, {1, 0}, {0, 0xFFFFFFFF}, {0, 9}};
  for (const Case& c : cases) {
    Bytes file = kImage;  // 8 bytes before the tail: neither a version nor 9 table bytes fit
    Put32(&file, c.count);
    PutText(&file, "1.0", 24);
    Put32(&file, c.tableSize);
    PutMarker(&file, 1);
    {
      LargestAllocation probe;
      EXPECT_FALSE(Load(file)) << c.count << " " << c.tableSize;
      // Under 4096 bytes shows the load did not allocate from the damaged counts.
      EXPECT_LT(probe.bytes(), 4096u);
    }
    EXPECT_EQ(Messages(), "");
  }
}

TEST_F(PatchPayloadTest, Kind1NameWithoutTerminatorIsRefused) {
  Bytes file = kImage;
  // A 260-byte name with no zero, then offset 0, size 1, N = 0, need version and S = 268.
  file.insert(file.end(), 260, 'n');
  Put32(&file, 0);
  Put32(&file, 1);
  Put32(&file, 0);
  PutText(&file, "1.0", 24);
  Put32(&file, 268);
  PutMarker(&file, 1);
  EXPECT_FALSE(Load(file));
}

TEST_F(PatchPayloadTest, TrailerMarkerAndKind) {
  PayloadWriter writer;
  Bytes good;
  ASSERT_TRUE(writer.Build(0, &good));
  ASSERT_TRUE(Load(good));
  for (uint8_t kind : {0, 3, 255}) {
    Bytes bad = good;
    // The kind byte sits 13 bytes from the end.
    bad[bad.size() - 13] = kind;
    EXPECT_FALSE(Load(bad));
  }
  Bytes noMarker = good;
  noMarker.back() = '!';
  EXPECT_FALSE(Load(noMarker));
  // Twelve bytes cannot hold the 13-byte trailer.
  EXPECT_FALSE(Load(Bytes(12, 0)));
  EXPECT_FALSE(Load({}));
  EXPECT_FALSE(payload_.Load(At("does-not-exist")));
  // Any prefix cut from the end loses the trailer; no cut may crash or speak.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    EXPECT_FALSE(Load(Bytes(good.begin(), good.end() - cut))) << cut;
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(PatchPayloadTest, Kind2DigestMustMatch) {
  Bytes header = HeaderStart(0, {}, "1.0");
  Put32(&header, 0);
  Put32(&header, 0);
  const Bytes good = Kind2({}, header);
  ASSERT_TRUE(Load(good));  // F = 0: true, no files
  EXPECT_TRUE(payload_.files.empty());

  EXPECT_FALSE(Load(Kind2({}, header, -1, /*upper=*/true)));
  // The tail is 53 bytes, so size - 54 is the packed block's last byte, size - 45 the digest's
  // first and size - 14 its last, just before the trailer.
  for (size_t at : {size_t{0}, good.size() - 54, good.size() - 45, good.size() - 14}) {
    Bytes flipped = good;
    flipped[at] ^= 0x01;  // packed block (first, last byte) or the stored digest
    EXPECT_FALSE(Load(flipped)) << at;
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(PatchPayloadTest, Kind2SizesBeyondTheFileFailSilently) {
  Bytes header = HeaderStart(0, {}, "1.0");
  Put32(&header, 0);
  Put32(&header, 0);
  const Bytes good = Kind2({}, header);
  // c is the packed size, so C lies at offset c and U at c + 4.
  const size_t c = good.size() - 53;
  struct Case {
    uint32_t packed, unpacked;
  } cases[] = {{static_cast<uint32_t>(c + 1), 300},
               {0xFFFFFFFF, 300},
               {static_cast<uint32_t>(c), static_cast<uint32_t>(c * 1032 + 1)},
               {static_cast<uint32_t>(c), 0xFFFFFFFF}};
  for (const Case& k : cases) {
    Bytes bad = good;
    for (int i = 0; i < 4; ++i) {
      bad[c + i] = static_cast<uint8_t>(k.packed >> (8 * i));
      bad[c + 4 + i] = static_cast<uint8_t>(k.unpacked >> (8 * i));
    }
    {
      LargestAllocation probe;
      EXPECT_FALSE(Load(bad));
      EXPECT_LT(probe.bytes(), 4096u);
    }
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(PatchPayloadTest, Kind2UnpackFailuresAreReported) {
  Bytes header = HeaderStart(0, {}, "1.0");
  Put32(&header, 0);
  Put32(&header, 0);
  // U one byte short of the header gives zlib's buffer error.
  EXPECT_FALSE(Load(Kind2({}, header, header.size() - 1)));
  EXPECT_EQ(Messages(), "uncompress error -5");

  // A digest that matches damaged zlib data.
  Bytes garbage(20, 0x55);
  // The digest is computed over the garbage, so only unpacking fails, with zlib's data error.
  Bytes file = garbage;
  Put32(&file, 20);
  Put32(&file, 1000);
  PutDigest(&file, garbage);
  PutMarker(&file, 2);
  EXPECT_FALSE(Load(file));
  EXPECT_EQ(Messages(), "uncompress error -3");
}

TEST_F(PatchPayloadTest, Kind2HeaderCutAtEveryField) {
  Bytes header = HeaderStart(2, {1, 2}, "1.0");
  Put32(&header, 1);
  PutText(&header, "1.1", 24);
  Put32(&header, 1);
  PutRecord(&header, "\\x", 0, 0);
  // The header totals 288 + 24 + 4 + 268 = 584 bytes.
  ASSERT_TRUE(Load(Kind2({}, header)));
  // A header that unpacks to fewer bytes than U is read only as far as zlib produced.
  ASSERT_TRUE(Load(Kind2({}, header, header.size() + 500)));

  struct Case {
    size_t keep;
    const char* message;
  } cases[] = {{0, "read lencode error 2"},        {3, "read lencode error 2"},
               {4, "read strCode error 2"},        {259, "read strCode error 2"},
               {260, "read need version error 2"}, {284, "read versions count error 2"},
               {288, "read versions error 2"},     {311, "read versions error 2"},
               {312, "read files count error 2"},  {316, "read files error 2"},
               {316 + 267, "read files error 2"}};
  for (const Case& k : cases) {
    const Bytes cut(header.begin(), header.begin() + k.keep);
    // U is kept at the full size while fewer bytes unpack, so ParseHeader reads only the produced
    // part and fails at the cut field.
    EXPECT_FALSE(Load(Kind2({}, cut, header.size()))) << k.keep;
    EXPECT_EQ(Messages(), k.message) << k.keep;
  }
}

TEST_F(PatchPayloadTest, Kind2OversizedCountsAndBadFields) {
  // Counts far beyond the header are reported as unreadable, without reserving for them.
  for (uint32_t versions : {0xFFFFFFFFu, 2u}) {
    Bytes header = HeaderStart(0, {}, "1.0");
    Put32(&header, versions);
    PutText(&header, "1.1", 24);
    Put32(&header, 0);
    {
      LargestAllocation probe;
      EXPECT_FALSE(Load(Kind2({}, header)));
      EXPECT_LT(probe.bytes(), 4096u);
    }
    EXPECT_EQ(Messages(), "read versions error 2");
  }
  Bytes files = HeaderStart(0, {}, "1.0");
  Put32(&files, 0);
  // No bytes follow the files count, so any nonzero count is refused before reserve.
  Put32(&files, 0x10000000);
  {
    LargestAllocation probe;
    EXPECT_FALSE(Load(Kind2({}, files)));
    EXPECT_LT(probe.bytes(), 4096u);
  }
  EXPECT_EQ(Messages(), "read files error 2");

  // lencode 255 fits m_packageCode with its terminator; 256 and above do not.
  for (uint32_t lencode : {255u, 256u, 1000u}) {
    Bytes header = HeaderStart(lencode, Bytes(256, 0x9D ^ 'k'), "1.0");
    Put32(&header, 0);
    Put32(&header, 0);
    // Both refusals are silent; only 255 loads.
    EXPECT_EQ(Load(Kind2({}, header)), lencode == 255) << lencode;
    EXPECT_EQ(Messages(), "");
  }
  Bytes unterminated = HeaderStart(0, {}, "1.0");
  Put32(&unterminated, 0);
  Put32(&unterminated, 1);
  unterminated.insert(unterminated.end(), 268, 'n');
  // The 268 bytes give room for one record, but its name has no zero.
  EXPECT_FALSE(Load(Kind2({}, unterminated)));
}

TEST_F(PatchPayloadTest, Access) {
  PayloadWriter writer;
  writer.SetNeedVersion("1.0");
  writer.AddFile("\\Data\\One.enz", {1});
  writer.AddFile("\\empty", {});
  // Names match regardless of ASCII case, so all three records stay in files but the index holds
  // the third.
  writer.AddFile("\\data\\one.ENZ", {2, 2});  // listed twice: the later record wins
  Bytes built;
  ASSERT_TRUE(writer.Build(0, &built));
  ASSERT_TRUE(Load(built));
  EXPECT_EQ(payload_.files.size(), 3u);
  EXPECT_EQ(payload_.SizeOf("\\DATA\\ONE.enz"), 2);
  EXPECT_EQ(payload_.SizeOf("\\missing"), -1);
  EXPECT_EQ(payload_.Find("\\missing"), nullptr);
  uint8_t buffer[2] = {9, 9};
  EXPECT_FALSE(payload_.Extract(path_, "\\data\\one.enz", nullptr));
  EXPECT_FALSE(payload_.Extract(path_, "\\missing", buffer));
  EXPECT_FALSE(payload_.Extract(At("gone"), "\\data\\one.enz", buffer));
  // A zero-size record extracts as true and leaves the buffer untouched.
  ASSERT_TRUE(payload_.Extract(path_, "\\empty", buffer));
  EXPECT_EQ(buffer[0], 9);
  ASSERT_TRUE(payload_.Extract(path_, "\\data\\one.enz", buffer));
  EXPECT_EQ(Bytes(buffer, buffer + 2), Bytes({2, 2}));

  // A record whose bytes pass the end of the file.
  payload_.files[0].offset = static_cast<uint32_t>(built.size()) - 1;
  payload_.files[0].size = 2;
  payload_.files[2] = payload_.files[0];
  // The two bytes cannot both be read from one byte before the end, so Extract fails.
  EXPECT_FALSE(payload_.Extract(path_, "\\data\\one.enz", buffer));
}

TEST_F(PatchPayloadTest, DecodePackageCode) {
  struct Case {
    std::string code;
  } cases[] = {{""}, {"k"}, {"ab"}, {"abc"}, {std::string(255, 'z') + ""}};
  for (const Case& c : cases) {
    PayloadWriter writer;
    writer.SetPackageCode(c.code);
    Bytes built;
    ASSERT_TRUE(writer.Build(0, &built));
    ASSERT_TRUE(Load(built));
    char out[256];
    std::memset(out, '?', sizeof(out));
    payload_.DecodePackageCode(out);
    EXPECT_EQ(std::string(out), c.code);
  }
  // With stored bytes x, y, z the code is z^m, y^m, x^m.
  payload_.lencode = 3;
  payload_.strCode[0] = 'x';
  payload_.strCode[1] = 'y';
  payload_.strCode[2] = 'z';
  char out[4];
  payload_.DecodePackageCode(out);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 'z' ^ format::kPackageCodeMask);
  EXPECT_EQ(static_cast<uint8_t>(out[2]), 'x' ^ format::kPackageCodeMask);
  EXPECT_EQ(out[3], 0);
  // A null destination is ignored.
  payload_.DecodePackageCode(nullptr);
  PayloadWriter tooLong;
  tooLong.SetPackageCode(std::string(256, 'a'));
  Bytes built;
  // A 256-byte code would not fit with its terminator, so the writer refuses to build.
  EXPECT_FALSE(tooLong.Build(0, &built));
}

}  // namespace
