/*
 * Exercises the apply plan: both list forms byte for byte, choosing the form by name, rejecting
 * damaged or truncated plain lists, the op merge table, order and packages across merges, and an
 * extended name index that must answer as a rebuilt one. Lists are built with the builder's
 * MakeFileList and MakePackedBlock. Ops flattens a plan into a comparable string, and File gives
 * each entry a checksum derived from its size, so records from the first and the later list can be
 * told apart.
 */
#include "apply/ApplyPlan.h"

#include <gtest/gtest.h>

#include "Packs/PackedBlock.h"
#include "builder/ByteFixture.h"
#include "builder/FormatWriters.h"

namespace {

FileEntry File(const std::string& name, char op, uint64_t size = 1, uint32_t extra = 0) {
  FileEntry e;
  e.name = name;
  e.op = op;
  e.size = size;
  // For example, size 3 fills the checksum with 'd' and size 4 with 'e'.
  e.checksum.fill(static_cast<char>('a' + size % 26));
  e.extra = extra;
  return e;
}

Bytes Lst(const std::vector<FileEntry>& files, const std::vector<NewPackageEntry>& packages = {},
          int type = 1, ProgramId id = {}) {
  return MakeFileList(ListForm::kLst, type, id, packages, files);
}

bool Parse(const std::string& name, const Bytes& list, ApplyPlan* plan) {
  return ParseFirstList(name, plan, list.data(), static_cast<uint32_t>(list.size()));
}
// Unlike Parse, MergeList takes the size before the plan.
bool Merge(const std::string& name, const Bytes& list, ApplyPlan* plan) {
  return MergeList(name, static_cast<uint32_t>(list.size()), plan, list.data());
}

std::string Ops(const ApplyPlan& plan) {
  std::string s;
  // For example, an added file \a of size 1 gives "\a+1 ".
  for (const FileEntry& e : plan.files) s += e.name + e.op + std::to_string(e.size) + " ";
  return s;
}

// The ".inf" form written out byte by byte: a packed block, 301-byte file records.
TEST(ApplyPlan, InfFixtureMatchesWriterAndReader) {
  // Layout: package count, then two name fields and a flag byte per package; file count, then
  // name, 64-bit size as low and high 32-bit halves, op, and a 32-byte checksum per file.
  Bytes body;
  Put32(&body, 1);
  PutText(&body, "p.pak");
  PutText(&body, "");
  body.push_back(0);
  Put32(&body, 1);
  PutText(&body, "\\x.txt");
  Put32(&body, 5);
  Put32(&body, 0);
  body.push_back('*');
  PutText(&body, std::string(32, 'f'), 32);
  const Bytes expected = MakePackedBlock(body.data(), body.size());
  // This form does not store extra, so 99 must come back as 0.
  FileEntry file = File("\\x.txt", '*', 5, 99);  // extra is not stored in this form
  file.checksum.fill('f');
  // This form does not store the ProgramId either, so the {9,9,9,9} given here is lost.
  EXPECT_EQ(MakeFileList(ListForm::kInf, 1, {9, 9, 9, 9}, {{"p.pak", "", 0}}, {file}), expected);

  ApplyPlan plan;
  plan.programId = {5, 5, 5, 5};
  ASSERT_TRUE(Parse("\\1.01.inf", expected, &plan));
  // The parse replaces the preset {5,5,5,5} with the form's zero id.
  EXPECT_EQ(plan.programId, ProgramId{});
  ASSERT_EQ(plan.FileCount(), 1u);
  EXPECT_EQ(plan.FileAt(0)->name, "\\x.txt");
  EXPECT_EQ(plan.FileAt(0)->size, 5u);
  EXPECT_EQ(plan.FileAt(0)->op, '*');
  EXPECT_EQ(plan.FileAt(0)->extra, 0u);
  EXPECT_EQ(plan.FileAt(1), nullptr);
  ASSERT_EQ(plan.NewPackageCount(), 1u);
  EXPECT_EQ(plan.NewPackageAt(0)->name, "p.pak");
  EXPECT_EQ(plan.NewPackageAt(1), nullptr);
  EXPECT_NE(plan.FindFile("\\X.TXT"), nullptr);
}

TEST(ApplyPlan, FormChosenByName) {
  const Bytes lst = Lst({File("\\a", '+')}, {}, 3, {1, 2, 3, 4});
  ApplyPlan plan;
  ASSERT_TRUE(Parse("\\1.lst", lst, &plan));
  EXPECT_EQ(plan.programId, (ProgramId{1, 2, 3, 4}));
  // The match is exact, so upper-case ".LST" picks the plain reader, which cannot read these
  // bytes.
  EXPECT_FALSE(Parse("\\1.LST", lst, &plan));  // read as the plain form
  EXPECT_EQ(Ops(plan), "\\a+1 ");              // a failed parse leaves the plan alone
  const Bytes inf = MakeFileList(ListForm::kInf, 1, {}, {}, {File("\\b", '-')});
  ASSERT_TRUE(Parse("\\1.LST", inf, &plan));
  EXPECT_EQ(Ops(plan), "\\b-1 ");
  // Plain-form bytes under a ".lst" name fail the FileList reader.
  EXPECT_FALSE(Parse("\\1.lst", inf, &plan));
  EXPECT_FALSE(ParseFirstList("\\1.lst", &plan, nullptr, 0));
  EXPECT_FALSE(ParseFirstList("\\1.inf", &plan, nullptr, 0));
}

TEST(ApplyPlan, DamagedPlainLists) {
  const Bytes good = MakeFileList(ListForm::kInf, 1, {}, {}, {File("\\a", '+')});
  Bytes corrupt = good;
  corrupt[6] ^= 0xFF;
  Bytes body;
  Put32(&body, 0);
  // 1000 package records cannot fit in the four bytes left, so Count fails before anything is
  // resized.
  Put32(&body, 1000);  // more records than the body holds
  const Bytes hugeCount = MakePackedBlock(body.data(), body.size());
  Bytes hugeLength = good;
  // The length exceeds kMaxInflateRatio times the stream size, so the list is rejected before any
  // buffer is sized from it.
  MaskLength(0xFFFFFFF0u, hugeLength.back(), hugeLength.data());
  Bytes noName;
  Put32(&noName, 1);
  // 521 bytes fill one package record (260 + 260 + 1), but its first name field has no zero byte.
  noName.insert(noName.end(), 521, 'n');
  Put32(&noName, 0);
  const Bytes unterminated = MakePackedBlock(noName.data(), noName.size());
  for (const Bytes& list : {corrupt, hugeCount, hugeLength, unterminated}) {
    ApplyPlan plan;
    EXPECT_FALSE(Parse("\\1.inf", list, &plan));
  }
  // Every prefix fails, from the empty one (no length word) to one byte short.
  for (size_t keep = 0; keep < good.size(); ++keep) {
    ApplyPlan plan;
    EXPECT_FALSE(Parse("\\1.inf", Bytes(good.begin(), good.begin() + keep), &plan)) << keep;
  }
}

TEST(ApplyPlan, MergeTable) {
  struct Case {
    const char* what;
    std::vector<FileEntry> first, later;
    std::string expected;
  } cases[] = {
      {"new name appended", {File("\\a", '*')}, {File("\\b", '+', 2)}, "\\a*1 \\b+2 "},
      {"added then changed", {File("\\a", '+', 1)}, {File("\\a", '*', 2)}, "\\a+1 "},
      {"changed then added", {File("\\a", '*', 1)}, {File("\\a", '+', 2)}, "\\a*1 "},
      {"removed then added", {File("\\a", '-', 1)}, {File("\\a", '+', 2)}, "\\a*1 "},
      {"added then removed", {File("\\a", '+'), File("\\b", '*')}, {File("\\a", '-', 2)}, "\\b*1 "},
      {"changed then removed", {File("\\a", '*', 1)}, {File("\\a", '-', 2)}, "\\a-2 "},
      {"removed twice", {File("\\a", '-', 1)}, {File("\\a", '-', 2)}, "\\a-2 "},
      {"other op ignored", {File("\\a", '+', 1)}, {File("\\a", '?', 2)}, "\\a+1 "},
      {"case folded match", {File("\\a.txt", '*', 1)}, {File("\\A.TXT", '-', 2)}, "\\A.TXT-2 "},
  };
  for (const Case& c : cases) {
    ApplyPlan plan;
    ASSERT_TRUE(Parse("\\1.lst", Lst(c.first), &plan)) << c.what;
    ASSERT_TRUE(Merge("\\2.lst", Lst(c.later), &plan)) << c.what;
    EXPECT_EQ(Ops(plan), c.expected) << c.what;
    for (size_t i = 0; i < plan.FileCount(); ++i) {
      // Whether entries were appended, replaced or erased, each name still finds its own entry.
      EXPECT_EQ(plan.FindFile(plan.files[i].name), &plan.files[i]) << c.what;
    }
  }
  // The removal record's size and checksum survive a re-add.
  ApplyPlan plan;
  ASSERT_TRUE(Parse("\\1.lst", Lst({File("\\a", '-', 3)}), &plan));
  // Lists of both forms can be merged into one plan.
  ASSERT_TRUE(
      Merge("\\2.inf", MakeFileList(ListForm::kInf, 1, {}, {}, {File("\\a", '+', 4)}), &plan));
  EXPECT_EQ(plan.files[0].checksum, File("\\a", '-', 3).checksum);
}

TEST(ApplyPlan, MergeKeepsOrderPackagesAndProgramId) {
  const NewPackageEntry package{"n.pak", "\\d", 1};
  ApplyPlan plan;
  ASSERT_TRUE(
      Parse("\\1.lst",
            Lst({File("\\a", '+'), File("\\b", '+'), File("\\c", '*')}, {package}, 2, {7, 7, 7, 7}),
            &plan));
  // \b was added and then removed, so it leaves the plan; \d is appended after \c.
  ASSERT_TRUE(Merge("\\2.lst", Lst({File("\\b", '-'), File("\\d", '+')}, {package}), &plan));
  EXPECT_EQ(Ops(plan), "\\a+1 \\c*1 \\d+1 ");
  EXPECT_EQ(plan.NewPackageCount(), 2u);   // declared twice, kept twice
  EXPECT_EQ(plan.programId, ProgramId{});  // the later list carries none
  EXPECT_EQ(plan.FindFile("\\d"), &plan.files[2]);
  EXPECT_EQ(plan.FindFile("\\b"), nullptr);

  const std::string before = Ops(plan);
  Bytes bad = Lst({File("\\a", '-')});
  // A damaged header makes the merge fail before the plan changes.
  bad[0] = 'X';
  EXPECT_FALSE(Merge("\\3.lst", bad, &plan));
  EXPECT_EQ(Ops(plan), before);
  EXPECT_EQ(plan.NewPackageCount(), 2u);
}

TEST(ApplyPlan, IndexBuckets) {
  for (size_t count : {1024u, 1025u}) {
    std::vector<FileEntry> files;
    for (size_t i = 0; i < count; ++i) files.push_back(File("\\f" + std::to_string(i), '+'));
    ApplyPlan plan;
    ASSERT_TRUE(Parse("\\1.lst", Lst(files), &plan));
    // 1024 files keep 256 buckets and one more switches to 1024.
    EXPECT_EQ(plan.nameIndex->bucketCount(), count > 1024 ? 1024u : 256u);
    EXPECT_EQ(plan.FindFile("\\F1000"), &plan.files[1000]);
  }
}

// A merge that removes nothing keeps the index it extended instead of rebuilding it: every
// name must still resolve as a rebuilt index resolves it (a name listed twice at its later
// place), also when the plan grows past the size that changes the bucket count.
TEST(ApplyPlan, MergedIndexAnswersAsARebuild) {
  // \B and \b fold to the same name; a rebuilt index maps it to the later position, 2.
  std::vector<FileEntry> first = {File("\\a", '*'), File("\\B", '*'), File("\\b", '*')};
  std::vector<FileEntry> grown = {File("\\B", '+'), File("\\c", '*')};
  // 1100 more names push the plan past 1024 files, so this merge also changes the bucket count.
  for (int i = 0; i < 1100; ++i) grown.push_back(File("\\g" + std::to_string(i), '+'));
  ApplyPlan plan;
  ASSERT_TRUE(Parse("\\1.lst", Lst(first), &plan));
  for (const Bytes& list : {Lst({File("\\d", '*'), File("\\A", '*')}), Lst(grown)}) {
    ASSERT_TRUE(Merge("\\2.lst", list, &plan));
    ApplyPlan rebuilt;
    // A fresh rebuild over a copy of the merged files serves as the reference.
    rebuilt.files = plan.files;
    ASSERT_TRUE(RebuildIndex(&rebuilt));
    EXPECT_EQ(plan.nameIndex->bucketCount(), rebuilt.nameIndex->bucketCount());
    for (const FileEntry& e : plan.files) {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(plan.nameIndex->Find(e.name)->value, rebuilt.nameIndex->Find(e.name)->value);
    }
  }
}

}  // namespace
