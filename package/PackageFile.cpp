#include "package/PackageFile.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Packs/FormatConstants.h"
#include "package/PackageCode.h"
#include "payload/LittleEndian.h"
#include "payload/Md5.h"

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;

namespace {

constexpr uint32_t kDigestSize = 32;
constexpr uint32_t kMaxNameLength = NameIndex::kMaxName - 1;
// Deflate never shrinks data by more than this factor: a larger directory size is damage, and
// trusting it would allocate whatever a broken file asks for.
constexpr uint64_t kMaxInflateRatio = 1032;

bool g_durable = true;

bool Sync(File& file) { return !g_durable || file.Flush(); }
bool SyncFolder(const std::string& path) {
  return !g_durable || platform::SyncParentDirectory(path);
}

bool ReadExact(File& file, void* buffer, uint32_t count) {
  uint32_t done = 0;
  return file.Read(buffer, count, &done) && done == count;
}

bool WriteExact(File& file, const void* buffer, uint32_t count) {
  uint32_t done = 0;
  return file.Write(buffer, count, &done) && done == count;
}

std::unique_ptr<uint8_t[]> Allocate(uint64_t size) {
  if (size > SIZE_MAX) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size ? size : 1]);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view CutAtZero(std::string_view name) { return name.substr(0, name.find('\0')); }

// Every Open inflates the whole directory and every Close serialises and compresses it again:
// multi-MiB buffers that, freshly allocated each time, cost more in page faults than the
// parsing does. Each thread keeps its two for the next package, unless they grew very large.
class Scratch {
 public:
  static constexpr size_t kKeptBytes = size_t{32} << 20;
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { std::free(data_); }

  // Null when memory is short. Contents are not kept.
  uint8_t* Get(size_t size) {
    size = std::max<size_t>(size, 1);
    if (size > capacity_) {
      std::free(data_);
      data_ = static_cast<uint8_t*>(std::malloc(size));
      capacity_ = data_ ? size : 0;
    }
    return data_;
  }
  // Called when done with the buffer: lets a very large one go.
  void Done() {
    if (capacity_ > kKeptBytes) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
    }
  }

 private:
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

thread_local Scratch t_directory;   // the inflated or serialised directory
thread_local Scratch t_compressed;  // the block that WriteDirectory writes

// Releases a scratch buffer on every path out of a function.
class ScratchUse {
 public:
  explicit ScratchUse(Scratch* scratch) : scratch_(scratch) {}
  ScratchUse(const ScratchUse&) = delete;
  ScratchUse& operator=(const ScratchUse&) = delete;
  ~ScratchUse() { scratch_->Done(); }

 private:
  Scratch* scratch_;
};

}  // namespace

PackageFile::PackageFile() = default;
PackageFile::~PackageFile() = default;

void PackageFile::SetDurableForBenchmark(bool durable) { g_durable = durable; }

std::string PackageFile::BackupPath(const std::string& path) {
  if (path.size() < 4) return path + ".bak";
  return path.substr(0, path.size() - 4) + ".bak";
}

void PackageFile::Release() {
  file_.Close();
  forUpdate_ = false;
  version_ = 0;
  header_ = PackageHeader{};
  diskHeader_ = PackageHeader{};
  entries_.clear();
  entries_.shrink_to_fit();
  nameIndex_.reset();
  tail_.reset();
  tailSize_ = 0;
}

ResultCode PackageFile::Open(const std::string& path, std::string_view packageCode) {
  return OpenChecked(path, packageCode, true);
}

ResultCode PackageFile::OpenForReading(const std::string& path, std::string_view packageCode) {
  return OpenChecked(path, packageCode, false);
}

ResultCode PackageFile::OpenChecked(const std::string& path, std::string_view packageCode,
                                    bool forUpdate) {
  if (IsOpen()) return kPackageAlreadyOpen;
  forUpdate_ = false;
  directoryKey_ = ScramblePackageCode(packageCode);
  path_ = path;

  file_ = File::Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting);
  if (!file_.IsOpen()) return kPackageCannotOpen;
  uint8_t bytes[PackageHeader::kSize];
  if (!ReadExact(file_, bytes, sizeof bytes)) {
    Release();
    return kPackageUnreadable;
  }
  header_ = PackageHeader::Decode(bytes);
  if (header_.magic != PackageHeader::kMagic) {
    Release();
    return kPackageInvalid;
  }
  version_ = header_.Version();
  if (version_ == 0) {
    Release();
    return kPackageUnknownVersion;
  }
  if (header_.state == PackageHeader::kModifying) {
    if (!forUpdate) {
      Release();
      return kPackageNeedsRecovery;
    }
    if (!RecoverFromBackup()) {
      Release();
      return kPackageRecoveryFailed;
    }
  } else if (header_.state != PackageHeader::kClean) {
    Release();
    return kPackageInvalid;
  }
  uint64_t size = 0;
  // A data end inside the header would let entry writes overwrite it.
  if (!file_.Size(&size) || header_.dataEnd < PackageHeader::kSize ||
      (size >= header_.dataEnd && size - header_.dataEnd < 4)) {
    Release();
    return kPackageInvalid;
  }
  if (!ReadDirectory()) {
    Release();
    return kPackageUnreadable;
  }
  nameIndex_ = std::make_unique<NameIndex>();
  if (!nameIndex_->Init(NameIndex::BucketsFor(entries_.size()))) {
    Release();
    return kPackageUnreadable;
  }
  nameIndex_->Reserve(entries_.size());
  for (uint32_t i = 0; i < entries_.size(); ++i) nameIndex_->Insert(entries_[i].name, i);
  if (!forUpdate) {
    tail_.reset();
    tailSize_ = 0;
    return kPackageOk;
  }

  const bool backedUp = WriteBackup();
  tail_.reset();
  tailSize_ = 0;
  if (!backedUp) {
    Release();
    return kPackageBackupFailed;
  }
  file_.Close();
  file_ = File::Open(path, Access::kReadWrite, Share::kNone, Disposition::kOpenExisting);
  if (!file_.IsOpen()) {
    Release();
    return kPackageCannotOpen;
  }
  // Entry writes go over the old directory block, so 0xBE must be on disk before any of them.
  diskHeader_ = header_;
  diskHeader_.state = PackageHeader::kModifying;
  if (!WriteHeader(diskHeader_) || !Sync(file_)) {
    // Nothing else was written: put the clean header back rather than rewrite the directory
    // under a header whose state on disk is unknown. Should that fail too, the backup stays and
    // the next Open restores the same directory.
    if (WriteHeader(header_) && Sync(file_)) DeleteBackup();
    Release();
    return kPackageCannotOpen;
  }
  forUpdate_ = true;
  return kPackageOk;
}

ResultCode PackageFile::Create(const std::string& path, uint32_t storageMode,
                               std::string_view packageCode) {
  if (IsOpen()) return kPackageCannotCreate;
  forUpdate_ = false;
  path_ = path;
  directoryKey_ = ScramblePackageCode(packageCode);

  // The empty package is complete and durable under a temporary name before it takes the real
  // one, so a crash leaves either no package or a clean empty one; the update protocol of Open
  // then takes over.
  const std::string temporary = path + ".new";
  File fresh = File::Open(temporary, Access::kWrite, Share::kNone, Disposition::kCreateAlways);
  if (!fresh.IsOpen()) return kPackageCannotCreate;
  PackageHeader header;
  header.storageMode = storageMode;
  uint8_t bytes[PackageHeader::kSize + 4] = {};
  header.Encode(bytes);
  if (!WriteExact(fresh, bytes, sizeof bytes) || !Sync(fresh)) {
    fresh.Close();
    platform::DeleteFile(temporary);
    return kPackageCannotInitialize;
  }
  fresh.Close();
  if (!platform::RenameFile(temporary, path)) {
    platform::DeleteFile(temporary);
    return kPackageCannotCreate;
  }
  if (!SyncFolder(path)) return kPackageCannotInitialize;

  file_ = File::Open(path, Access::kReadWrite, Share::kNone, Disposition::kOpenExisting);
  if (!file_.IsOpen()) return kPackageCannotInitialize;
  header_ = header;
  version_ = 3;
  nameIndex_ = std::make_unique<NameIndex>();
  if (!nameIndex_->Init(NameIndex::kSmallBuckets) || !WriteBackup()) {
    Release();
    return kPackageCannotInitialize;
  }
  diskHeader_ = header_;
  diskHeader_.state = PackageHeader::kModifying;
  if (!WriteHeader(diskHeader_) || !Sync(file_)) {
    if (WriteHeader(header_) && Sync(file_)) DeleteBackup();
    Release();
    return kPackageCannotInitialize;
  }
  // Only cosmetic: until Close the new package holds just its header. The backup covers the
  // empty directory block either way, so a failure here changes nothing.
  if (file_.Seek(PackageHeader::kSize)) file_.Truncate();
  forUpdate_ = true;
  return kPackageOk;
}

bool PackageFile::Close() {
  if (!IsOpen()) return true;
  if (forUpdate_) {
    // Entry data and the new directory reach the disk before the header points at them.
    if (!WriteDirectory() || !Sync(file_)) return false;
    PackageHeader clean = header_;
    clean.state = PackageHeader::kClean;
    clean.SetVersion3();
    if (!WriteHeader(clean) || !Sync(file_)) {
      // A torn header could pair "3.0" with the old directory that recovery restores; put the
      // 0xBE header back so that the next Open sees the version of the backed-up directory.
      WriteHeader(diskHeader_);
      return false;
    }
    DeleteBackup();
  }
  Release();
  return true;
}

bool PackageFile::WriteHeader(const PackageHeader& header) {
  uint8_t bytes[PackageHeader::kSize];
  header.Encode(bytes);
  return file_.Seek(0) && WriteExact(file_, bytes, sizeof bytes);
}

bool PackageFile::WriteBackup() {
  const std::string backup = BackupPath(path_);
  // A package that is itself named *.bak would be overwritten by its own backup.
  if (SameNameIgnoringCase(backup, path_)) return false;
  uint64_t size = 0;
  if (!file_.Size(&size) || size <= header_.dataEnd || size - header_.dataEnd > UINT32_MAX - 4) {
    return false;
  }
  const uint32_t tail = static_cast<uint32_t>(size - header_.dataEnd);
  std::unique_ptr<uint8_t[]> buffer;
  if (tail_ && tailSize_ == tail) {
    buffer = std::move(tail_);
    tailSize_ = 0;
  } else {
    buffer = Allocate(uint64_t{tail} + 4);
    if (!buffer) return false;
    if (!file_.Seek(header_.dataEnd) || !ReadExact(file_, buffer.get() + 4, tail)) return false;
  }
  StoreU32(buffer.get(), header_.dataEnd);

  File out = File::Open(backup, Access::kWrite, Share::kNone, Disposition::kCreateAlways);
  if (!out.IsOpen()) return false;
  // The backup and its folder entry must be durable before the header may say 0xBE.
  if (!WriteExact(out, buffer.get(), tail + 4) || !Sync(out)) {
    out.Close();
    platform::DeleteFile(backup);
    return false;
  }
  out.Close();
  if (!SyncFolder(backup)) {
    platform::DeleteFile(backup);
    return false;
  }
  return true;
}

bool PackageFile::RecoverFromBackup() {
  const std::string backup = BackupPath(path_);
  File in = File::Open(backup, Access::kRead, Share::kRead, Disposition::kOpenExisting);
  if (!in.IsOpen()) return false;
  uint64_t size = 0;
  uint8_t word[4];
  if (!in.Size(&size) || size < 8 || size - 4 > PackageFile::kMaxPackageSize ||
      !ReadExact(in, word, 4)) {
    return false;
  }
  const uint32_t savedEnd = LoadU32(word);
  const uint32_t tail = static_cast<uint32_t>(size - 4);
  // A saved data end inside the header, or a tail that would pass the size limit, is damage:
  // restoring it would break the package instead of mending it.
  if (savedEnd < PackageHeader::kSize || uint64_t{savedEnd} + tail > kMaxPackageSize) {
    return false;
  }
  std::unique_ptr<uint8_t[]> saved = Allocate(tail);
  if (!saved || !ReadExact(in, saved.get(), tail)) return false;
  in.Close();

  file_.Close();
  file_ = File::Open(path_, Access::kReadWrite, Share::kNone, Disposition::kOpenExisting);
  if (!file_.IsOpen()) return false;
  // The restored tail is durable before the header says 0xED, and both before the backup goes.
  if (!WriteAt(savedEnd, saved.get(), tail) || !file_.Truncate() || !Sync(file_)) return false;
  header_.dataEnd = savedEnd;
  header_.state = PackageHeader::kClean;
  if (!WriteHeader(header_) || !Sync(file_)) return false;
  file_.Close();
  file_ = File::Open(path_, Access::kRead, Share::kRead, Disposition::kOpenExisting);
  if (!file_.IsOpen()) return false;
  DeleteBackup();
  return true;
}

void PackageFile::DeleteBackup() {
  const std::string backup = BackupPath(path_);
  // A leftover backup beside a clean package is harmless (the next Open replaces it), so
  // neither result matters.
  if (platform::DeleteFile(backup)) SyncFolder(backup);
}

bool PackageFile::ReadDirectory() {
  uint8_t word[4];
  if (!file_.Seek(header_.dataEnd) || !ReadExact(file_, word, 4)) return false;
  const uint32_t directorySize = LoadU32(word);
  if (directorySize == 0) return true;
  const uint32_t digestSize = version_ >= 2 ? kDigestSize : 0;
  uint64_t size = 0;
  if (!file_.Size(&size)) return false;
  const uint64_t start = uint64_t{header_.dataEnd} + 4 + digestSize;
  if (size <= start || size - start > UINT32_MAX) return false;
  const uint32_t compressedLength = static_cast<uint32_t>(size - start);
  if (directorySize > kMaxInflateRatio * compressedLength) return false;
  // The whole tail in one read, kept for the backup: 4 spare bytes, the size word, the digest
  // and the compressed directory.
  const uint64_t tail = 4 + uint64_t{digestSize} + compressedLength;
  std::unique_ptr<uint8_t[]> block = Allocate(4 + tail);
  if (!block) return false;
  std::memcpy(block.get() + 4, word, 4);
  uint8_t* const compressed = block.get() + 8 + digestSize;
  if ((digestSize && !ReadExact(file_, block.get() + 8, digestSize)) ||
      !ReadExact(file_, compressed, compressedLength)) {
    return false;
  }
  if (digestSize) {
    char stored[kDigestSize];
    for (uint32_t i = 0; i < kDigestSize; ++i) {
      stored[i] = static_cast<char>(block[8 + i] ^ format::kFormatMask);
    }
    if (version_ == 3) EncipherDirectory(directoryKey_, compressed, compressedLength);
    char digest[kMd5HexSize];
    Md5Hex(compressedLength, compressed, digest);
    if (std::memcmp(digest, stored, kDigestSize) != 0) return false;
  }
  ScratchUse use(&t_directory);
  uint8_t* const directory = t_directory.Get(directorySize);
  if (directory == nullptr) return false;
  uLongf produced = directorySize;
  if (uncompress(directory, &produced, compressed, compressedLength) != Z_OK) return false;
  // Back to the bytes on disk, which the backup saves.
  if (version_ == 3) EncipherDirectory(directoryKey_, compressed, compressedLength);
  if (tail <= UINT32_MAX) {
    tail_ = std::move(block);
    tailSize_ = static_cast<uint32_t>(tail);
  }

  const uint8_t* const limit = directory + produced;
  // Counted first, so that the list is allocated once.
  size_t count = 0;
  for (const uint8_t* p = directory; p < limit; ++count) {
    if (limit - p < 4) return false;
    const uint32_t n = LoadU32(p);
    if (n > kMaxNameLength || static_cast<uint64_t>(limit - p) < uint64_t{n} + 16) return false;
    p += 16 + n;
  }
  try {
    entries_.reserve(entries_.size() + count);
    for (const uint8_t* p = directory; p < limit;) {
      const uint32_t n = LoadU32(p);
      PackageEntry& e = entries_.emplace_back();
      e.name.assign(reinterpret_cast<const char*>(p + 4), n);
      p += 4 + n;
      e.offset = LoadU32(p);
      e.contentSize = LoadU32(p + 4);
      e.storedSize = LoadU32(p + 8);
      p += 12;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool PackageFile::WriteDirectory() {
  uint64_t directorySize = 0;
  for (const PackageEntry& e : entries_) {
    if (!e.retired()) directorySize += e.name.size() + 16;
  }
  if (directorySize > UINT32_MAX) return false;
  const uLong bound = directorySize ? compressBound(directorySize) : 0;
  const uint64_t prefix = 4 + (directorySize ? kDigestSize : 0);
  if (prefix + bound > SIZE_MAX) return false;
  ScratchUse useBlock(&t_compressed);
  ScratchUse useDirectory(&t_directory);
  uint8_t* const block = t_compressed.Get(prefix + bound);
  uint8_t* const directory = t_directory.Get(directorySize);
  if (block == nullptr || directory == nullptr) return false;
  StoreU32(block, static_cast<uint32_t>(directorySize));
  uLongf compressedLength = 0;
  if (directorySize) {
    uint8_t* p = directory;
    for (const PackageEntry& e : entries_) {
      if (e.retired()) continue;
      StoreU32(p, static_cast<uint32_t>(e.name.size()));
      std::memcpy(p + 4, e.name.data(), e.name.size());
      p += 4 + e.name.size();
      StoreU32(p, e.offset);
      StoreU32(p + 4, e.contentSize);
      StoreU32(p + 8, e.storedSize);
      p += 12;
    }
    uint8_t* out = block + prefix;
    compressedLength = bound;
    if (compress2(out, &compressedLength, directory, directorySize, Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
      return false;
    }
    char digest[kMd5HexSize];
    Md5Hex(static_cast<uint32_t>(compressedLength), out, digest);
    for (uint32_t i = 0; i < kDigestSize; ++i) {
      block[4 + i] = static_cast<uint8_t>(digest[i] ^ format::kFormatMask);
    }
    EncipherDirectory(directoryKey_, out, compressedLength);
  }
  const uint64_t length = prefix + compressedLength;
  if (header_.dataEnd + length > kMaxPackageSize) return false;
  return file_.Seek(header_.dataEnd) && WriteExact(file_, block, static_cast<uint32_t>(length)) &&
         file_.Truncate();
}

bool PackageFile::WriteAt(uint32_t position, const uint8_t* data, uint32_t size) {
  if (!file_.Seek(position)) return false;
  uint32_t done = 0;
  for (; size - done >= kChunk; done += kChunk) {
    if (!WriteExact(file_, data + done, kChunk)) return false;
  }
  return WriteExact(file_, data + done, size - done);
}

bool PackageFile::PrepareStored(const void* data, uint32_t size, std::unique_ptr<uint8_t[]>* buffer,
                                const uint8_t** stored, uint32_t* storedSize) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (header_.storageMode == 0) {
    *stored = in;
    *storedSize = size;
    return true;
  }
  const uLong bound = compressBound(size);
  *buffer = Allocate(bound);
  if (!*buffer) return false;
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  zs.next_out = buffer->get();
  bool ok = true;
  // One deflate call per slice, the last one with the remainder (possibly empty).
  for (uint64_t offset = 0; ok; offset += kChunk) {
    const uint32_t slice = static_cast<uint32_t>(std::min<uint64_t>(kChunk, size - offset));
    zs.next_in = const_cast<Bytef*>(in + offset);
    zs.avail_in = slice;
    zs.avail_out = static_cast<uInt>(std::min<uLong>(bound - zs.total_out, UINT_MAX));
    const int rc = deflate(&zs, Z_NO_FLUSH);
    ok = (rc == Z_OK || rc == Z_BUF_ERROR) && zs.avail_in == 0;
    if (slice < kChunk) break;
  }
  if (ok) {
    zs.avail_out = static_cast<uInt>(std::min<uLong>(bound - zs.total_out, UINT_MAX));
    ok = deflate(&zs, Z_FINISH) == Z_STREAM_END && zs.total_out <= UINT32_MAX;
  }
  *storedSize = static_cast<uint32_t>(zs.total_out);
  deflateEnd(&zs);
  *stored = buffer->get();
  return ok;
}

bool PackageFile::CanAppend(uint32_t size) const {
  uint64_t free = 0;
  return uint64_t{header_.dataEnd} + size <= kMaxPackageSize && platform::FreeSpace(path_, &free) &&
         free >= size;
}

bool PackageFile::AddEntry(std::string_view name, const void* data, uint32_t size) {
  name = CutAtZero(name);
  // A longer name could not be read back: the directory would be lost at the next Open.
  if (!IsOpenForUpdate() || header_.storageMode > 1 || name.size() > kMaxNameLength ||
      (data == nullptr && size != 0)) {
    return false;
  }
  std::unique_ptr<uint8_t[]> buffer;
  const uint8_t* stored = nullptr;
  uint32_t storedSize = 0;
  if (!PrepareStored(data, size, &buffer, &stored, &storedSize) || !CanAppend(storedSize) ||
      !WriteAt(header_.dataEnd, stored, storedSize)) {
    return false;
  }
  const uint32_t index = static_cast<uint32_t>(entries_.size());
  try {
    entries_.push_back(PackageEntry{std::string(name), header_.dataEnd, size, storedSize});
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (nameIndex_->Insert(name, index) == nullptr) {
    entries_.pop_back();
    return false;
  }
  header_.dataEnd += storedSize;
  return true;
}

bool PackageFile::ReplaceEntry(std::string_view name, const void* data, uint32_t size) {
  if (!IsOpen()) return false;
  const int64_t index = FindEntry(name);
  return index >= 0 && ReplaceEntryAt(static_cast<uint32_t>(index), data, size);
}

bool PackageFile::ReplaceEntryAt(uint32_t index, const void* data, uint32_t size) {
  if (!IsOpenForUpdate() || index >= entries_.size() || header_.storageMode > 1 ||
      (data == nullptr && size != 0)) {
    return false;
  }
  PackageEntry& e = entries_[index];
  const uint32_t slot = StoredSizeAt(index);
  std::unique_ptr<uint8_t[]> buffer;
  const uint8_t* stored = nullptr;
  uint32_t storedSize = 0;
  if (!PrepareStored(data, size, &buffer, &stored, &storedSize)) return false;
  // A slot that does not lie within the entry data (a damaged record) is never written over:
  // it could be the header.
  const bool inPlace = !e.retired() && slot >= storedSize && e.offset >= PackageHeader::kSize &&
                       uint64_t{e.offset} + slot <= header_.dataEnd;
  if (inPlace) {
    if (!WriteAt(e.offset, stored, storedSize)) return false;
  } else {
    if (!CanAppend(storedSize) || !WriteAt(header_.dataEnd, stored, storedSize)) return false;
    e.offset = header_.dataEnd;
    header_.dataEnd += storedSize;
  }
  e.contentSize = size;
  e.storedSize = storedSize;
  return true;
}

bool PackageFile::MarkEntryDeleted(std::string_view name) {
  if (!IsOpenForUpdate()) return false;
  const int64_t index = FindEntry(name);
  if (index < 0) return false;
  entries_[index].offset = PackageEntry::kRetired;
  return true;
}

uint32_t PackageFile::StoredSizeAt(uint32_t index) const {
  return IsOpen() && index < entries_.size() ? entries_[index].storedSize : 0;
}

int64_t PackageFile::FindEntry(std::string_view name) const {
  if (!nameIndex_) return -1;
  const NameIndexNode* node = nameIndex_->Find(CutAtZero(name));
  if (node == nullptr || node->value >= entries_.size()) return -1;
  return node->value;
}

bool PackageFile::ReadEntry(uint32_t index, std::vector<uint8_t>* content) {
  if (!IsOpen() || index >= entries_.size()) return false;
  const PackageEntry& e = entries_[index];
  uint64_t size = 0;
  if (e.retired() || !file_.Size(&size) || uint64_t{e.offset} + e.storedSize > size) {
    return false;
  }
  if (header_.storageMode == 0 && e.storedSize != e.contentSize) return false;
  if (header_.storageMode == 1 && e.contentSize > kMaxInflateRatio * e.storedSize) return false;
  if (header_.storageMode > 1) return false;
  std::unique_ptr<uint8_t[]> stored = Allocate(e.storedSize);
  if (!stored || !file_.Seek(e.offset) || !ReadExact(file_, stored.get(), e.storedSize)) {
    return false;
  }
  try {
    content->resize(e.contentSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (header_.storageMode == 0) {
    std::copy_n(stored.get(), e.storedSize, content->data());
    return true;
  }
  uLongf produced = e.contentSize;
  // An empty content still has its 8-byte stream; uncompress wants a real output pointer.
  uint8_t none = 0;
  Bytef* out = e.contentSize ? content->data() : &none;
  return uncompress(out, &produced, stored.get(), e.storedSize) == Z_OK &&
         produced == e.contentSize;
}
