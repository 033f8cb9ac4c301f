#include "apply/ApplyPlan.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Packs/FileList.h"
#include "Packs/PackedBlock.h"
#include "payload/LittleEndian.h"

namespace {

constexpr uint64_t kMaxInflateRatio = 1032;  // zlib never unpacks one byte to more

// A cursor over the unpacked plain-form body; every read is checked against its end.
class BodyReader {
 public:
  BodyReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t remaining() const { return size_ - position_; }
  bool Bytes(void* out, size_t count) {
    if (count > remaining()) return false;
    std::memcpy(out, data_ + position_, count);
    position_ += count;
    return true;
  }
  bool U32(uint32_t* value) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *value = LoadU32(b);
    return true;
  }
  bool U64(uint64_t* value) {
    uint32_t low = 0, high = 0;
    if (!U32(&low) || !U32(&high)) return false;
    *value = uint64_t{high} << 32 | low;
    return true;
  }
  // A 260-byte text field that must hold its terminator.
  bool Name(std::string* text) {
    char field[kListNameField];
    if (!Bytes(field, sizeof(field))) return false;
    const void* end = std::memchr(field, 0, sizeof(field));
    if (end == nullptr) return false;
    text->assign(field, static_cast<const char*>(end) - field);
    return true;
  }
  // A record count that the rest of the body can hold.
  bool Count(size_t recordSize, uint32_t* count) {
    return U32(count) && *count <= remaining() / recordSize;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The ".inf" form: one packed block, file records without `extra`.
bool ReadPlainList(const uint8_t* bytes, uint32_t size, FileListContent* out) {
  if (bytes == nullptr || size <= kLengthWordSize) return false;
  const uint32_t length = UnmaskLength(bytes, size);
  const uint32_t streamSize = size - static_cast<uint32_t>(kLengthWordSize);
  if (length > kMaxInflateRatio * streamSize) return false;
  std::vector<uint8_t> body(std::max<uint32_t>(length, 1));
  uLongf produced = length;
  if (uncompress(body.data(), &produced, bytes + kLengthWordSize, streamSize) != Z_OK) {
    return false;
  }
  BodyReader reader(body.data(), produced);
  uint32_t count = 0;
  if (!reader.Count(kListPackageRecord, &count)) return false;
  out->packages.resize(count);
  for (NewPackageEntry& package : out->packages) {
    if (!reader.Name(&package.name) || !reader.Name(&package.directory) ||
        !reader.Bytes(&package.flag, 1)) {
      return false;
    }
  }
  if (!reader.Count(kListFileRecordInf, &count)) return false;
  out->files.resize(count);
  for (FileEntry& file : out->files) {
    if (!reader.Name(&file.name) || !reader.U64(&file.size) || !reader.Bytes(&file.op, 1) ||
        !reader.Bytes(file.checksum.data(), file.checksum.size())) {
      return false;
    }
  }
  return true;
}

bool EndsWithLst(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".lst";
}

}  // namespace

const FileEntry* ApplyPlan::FindFile(std::string_view name) const {
  if (!nameIndex) return nullptr;
  const NameIndexNode* node = nameIndex->Find(name);
  return node && node->value < files.size() ? &files[node->value] : nullptr;
}

bool RebuildIndex(ApplyPlan* plan) {
  plan->nameIndex.reset();
  auto index = std::make_unique<NameIndex>();
  if (!index->Init(NameIndex::BucketsFor(plan->files.size()))) return false;
  index->Reserve(plan->files.size());
  for (size_t i = 0; i < plan->files.size(); ++i) {
    if (index->Insert(plan->files[i].name, static_cast<uint32_t>(i)) == nullptr) return false;
  }
  plan->nameIndex = std::move(index);
  return true;
}

namespace {

bool ReadList(std::string_view listName, const uint8_t* bytes, uint32_t size,
              FileListContent* content) {
  if (!EndsWithLst(listName)) return ReadPlainList(bytes, size, content);
  if (bytes == nullptr) return false;
  PackStatus status;
  ReadFileList(bytes, size, content, &status);
  return status.ok();
}

}  // namespace

bool ParseFirstList(std::string_view listName, ApplyPlan* plan, const uint8_t* bytes,
                    uint32_t size) {
  FileListContent content;
  if (!ReadList(listName, bytes, size, &content)) return false;
  ApplyPlan parsed;
  parsed.programId = content.programId;
  parsed.newPackages = std::move(content.packages);
  parsed.files = std::move(content.files);
  if (!RebuildIndex(&parsed)) return false;
  *plan = std::move(parsed);
  return true;
}

bool MergeList(std::string_view listName, uint32_t size, ApplyPlan* plan, const uint8_t* bytes) {
  // The later list is only walked in order, so it needs no index of its own.
  FileListContent later;
  if (!ReadList(listName, bytes, size, &later)) return false;
  if (!plan->nameIndex && !RebuildIndex(plan)) return false;

  plan->programId = later.programId;
  plan->newPackages.insert(plan->newPackages.end(), std::make_move_iterator(later.packages.begin()),
                           std::make_move_iterator(later.packages.end()));
  bool retired = false;
  for (FileEntry& entry : later.files) {
    const NameIndexNode* node = plan->nameIndex->Find(entry.name);
    if (node == nullptr) {
      const uint32_t position = static_cast<uint32_t>(plan->files.size());
      if (plan->nameIndex->Insert(entry.name, position) == nullptr) return false;
      plan->files.push_back(std::move(entry));
      continue;
    }
    FileEntry& current = plan->files[node->value];
    if (entry.op == '+') {
      current.op = '*';
    } else if (entry.op == '-') {
      if (current.op == '+') {
        // Added and removed again within the plan: the client never sees the file.
        current.op = '#';
        retired = true;
      } else {
        current = std::move(entry);
      }
    }
  }
  if (retired) {
    std::erase_if(plan->files, [](const FileEntry& e) { return e.op == '#'; });
    return RebuildIndex(plan);
  }
  // Nothing moved, and every appended name was unknown before, so the index already answers as
  // a rebuild would: each name at its last position. Only a change of bucket count, which a
  // rebuild would pick up, still calls for one.
  if (plan->nameIndex->bucketCount() != NameIndex::BucketsFor(plan->files.size())) {
    return RebuildIndex(plan);
  }
  return true;
}
