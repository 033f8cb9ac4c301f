/*
 * Turns in-memory entries into the byte images of the client manifest, the file lists and the
 * version file, and moves whole files to and from disk. Each Make function builds a body and packs
 * it with MakePackedBlock where the format has one. It then prefixes a small header of magic
 * letters, a version or type byte and, where the form carries it, the ProgramId, which the masked
 * variants XOR with kFormatMask. An empty vector is the only failure signal, so each Write
 * function touches the disk only when its Make function returned bytes.
 */
#include "builder/FormatWriters.h"

#include <zlib.h>

#include <cstring>

#include "Packs/FormatConstants.h"
#include "Packs/PackedBlock.h"
#include "payload/LittleEndian.h"
#include "payload/Md5.h"
#include "platform/File.h"

namespace {

// A 260-byte text field: at most 259 bytes and a zero byte.
bool PutName(std::vector<uint8_t>* out, std::string_view text) {
  // The field must keep one zero byte after the text, so 259 bytes is the longest name. A zero
  // inside the text would end the stored name early, so it is refused as well.
  if (text.size() >= kListNameField || text.find('\0') != std::string_view::npos) return false;
  out->insert(out->end(), text.begin(), text.end());
  out->insert(out->end(), kListNameField - text.size(), 0);
  return true;
}

bool CopyName(std::string_view text, char (&field)[260]) {
  if (text.size() >= sizeof(field) || text.find('\0') != std::string_view::npos) return false;
  // Clearing the whole array first leaves no earlier bytes behind the new text, even when the
  // entry is reused.
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, text.data(), text.size());
  return true;
}

}  // namespace

bool MakeManifestEntry(std::string_view fileName, std::string_view folder, uint8_t packageFlag,
                       ManifestEntry* out) {
  out->packageFlag = packageFlag;
  // The flag is set even on failure, and the folder is copied only when the file name fit, so a
  // false result can leave the entry partly filled.
  return CopyName(fileName, out->fileName) && CopyName(folder, out->folder);
}

std::vector<uint8_t> MakeClientManifest(int version, const ProgramId& programId,
                                        const std::vector<ManifestEntry>& entries) {
  if (version != 2 && version != 3) return {};
  std::vector<uint8_t> content;
  // The content is the entry count followed by each ManifestEntry record exactly as it is laid out
  // in memory.
  AppendU32(&content, static_cast<uint32_t>(entries.size()));
  for (const ManifestEntry& entry : entries) {
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&entry);
    content.insert(content.end(), record, record + sizeof(entry));
  }
  const std::vector<uint8_t> body = MakePackedBlock(content.data(), content.size());
  if (body.empty()) return {};
  char digest[kMd5HexSize];
  // The MD5 text covers the packed body, not the plain records.
  Md5Hex(static_cast<uint32_t>(body.size()), body.data(), digest);
  // The header is 'P', 'A', the version byte, 32 masked digest characters and a zero byte,
  // followed by the ProgramId and then the packed body.
  std::vector<uint8_t> out = {'P', 'A', static_cast<uint8_t>(version)};
  for (int i = 0; i < 32; ++i) out.push_back(static_cast<uint8_t>(digest[i] ^ format::kFormatMask));
  out.push_back(0);
  for (uint8_t b : programId) {
    out.push_back(version == 3 ? static_cast<uint8_t>(b ^ format::kFormatMask) : b);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool WriteClientManifest(const std::string& path, int version, const ProgramId& programId,
                         const std::vector<ManifestEntry>& entries) {
  const std::vector<uint8_t> bytes = MakeClientManifest(version, programId, entries);
  return !bytes.empty() && WriteWholeFile(path, bytes);
}

std::vector<uint8_t> MakeFileList(ListForm form, int type, const ProgramId& programId,
                                  const std::vector<NewPackageEntry>& packages,
                                  const std::vector<FileEntry>& files) {
  std::vector<uint8_t> body;
  AppendU32(&body, static_cast<uint32_t>(packages.size()));
  for (const NewPackageEntry& package : packages) {
    if (!PutName(&body, package.name) || !PutName(&body, package.directory)) return {};
    body.push_back(package.flag);
  }
  AppendU32(&body, static_cast<uint32_t>(files.size()));
  for (const FileEntry& file : files) {
    if (!PutName(&body, file.name)) return {};
    AppendU64(&body, file.size);
    body.push_back(static_cast<uint8_t>(file.op));
    body.insert(body.end(), file.checksum.begin(), file.checksum.end());
    if (form == ListForm::kLst) AppendU32(&body, file.extra);
  }
  std::vector<uint8_t> block = MakePackedBlock(body.data(), body.size());
  if (block.empty()) return {};
  // The .inf form is the bare packed block, so `type` is never checked for it. Only .lst gets the
  // 'L', 'S', type header.
  if (form == ListForm::kInf) return block;
  if (type < 1 || type > 3) return {};
  std::vector<uint8_t> out = {'L', 'S', static_cast<uint8_t>(type)};
  // Type 1 carries no ProgramId, type 2 stores it as given, and type 3 masks each byte.
  if (type != 1) {
    for (uint8_t b : programId) {
      out.push_back(type == 3 ? static_cast<uint8_t>(b ^ format::kFormatMask) : b);
    }
  }
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::vector<uint8_t> MakeConfigPatch(std::string_view version) {
  if (version.size() >= 50) return {};
  std::vector<uint8_t> out(100, 0);
  // A version is at most 49 bytes, so the text spans offsets 50 to 98 at most and byte 99 stays
  // zero as its terminator.
  std::memcpy(out.data() + 50, version.data(), version.size());
  return out;
}

bool WriteConfigPatch(const std::string& path, std::string_view version) {
  const std::vector<uint8_t> bytes = MakeConfigPatch(version);
  return !bytes.empty() && WriteWholeFile(path, bytes);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  platform::File file = platform::File::Open(path, platform::Access::kWrite, platform::Share::kNone,
                                             platform::Disposition::kCreateAlways);
  if (!file.IsOpen()) return false;
  // Writes go in pieces of at most 2^30 bytes because Write takes a 32-bit count. An empty vector
  // skips the loop and leaves an empty file.
  for (size_t at = 0; at < bytes.size();) {
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(bytes.size() - at, 1u << 30));
    uint32_t written = 0;
    if (!file.Write(bytes.data() + at, want, &written) || written != want) return false;
    at += want;
  }
  return file.Flush();
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  platform::File file = platform::File::Open(path, platform::Access::kRead, platform::Share::kRead,
                                             platform::Disposition::kOpenExisting);
  uint64_t size = 0;
  // Files above UINT32_MAX bytes are refused because the single Read below takes a 32-bit count.
  if (!file.IsOpen() || !file.Size(&size) || size > UINT32_MAX) return false;
  bytes->resize(size);
  uint32_t done = 0;
  // An empty file needs no Read, and any read shorter than the size fails.
  return size == 0 ||
         (file.Read(bytes->data(), static_cast<uint32_t>(size), &done) && done == size);
}
