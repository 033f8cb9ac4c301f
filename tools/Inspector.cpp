/*
 * Writes readable reports to a stream. InspectClient reads the version from config.patch and loads
 * the res.pak manifest, then hands each listed package to InspectPackage for its header and
 * entries. InspectPatch checks the installer's trailer, loads the payload, prints its metadata,
 * then has InspectList decode each version's list into an ApplyPlan. Most read problems become
 * report lines. Only a missing manifest or payload fails the returned status.
 */
#include "tools/Inspector.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "apply/ApplyPlan.h"
#include "builder/FormatWriters.h"
#include "package/PackageFile.h"
#include "payload/ClientManifest.h"
#include "payload/PatchPayload.h"
#include "platform/File.h"

namespace toolkit {
namespace {

// Shows printable bytes as they are and others as '.', then every byte in hex. The bytes 'A' and
// 0x01 give "\"A.\" (41 01)". The substr(1) drops the leading space of the first hex group.
std::string ProgramIdText(const ProgramId& id) {
  if (!HasProgramId(id)) return "none";
  std::string text = "\"";
  char hex[16];
  std::string bytes;
  for (uint8_t b : id) {
    text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    std::snprintf(hex, sizeof hex, " %02x", b);
    bytes += hex;
  }
  return text + "\" (" + bytes.substr(1) + ")";
}

// Stops at the first zero byte or at `size`, so an unterminated field yields all `size` bytes.
std::string FieldText(const uint8_t* field, size_t size) {
  size_t length = 0;
  while (length < size && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

bool ReadHeader(const std::string& path, PackageHeader* header) {
  platform::File file = platform::File::Open(path, platform::Access::kRead, platform::Share::kRead,
                                             platform::Disposition::kOpenExisting);
  uint8_t bytes[PackageHeader::kSize];
  uint32_t done = 0;
  // A file shorter than a header counts as unreadable and is reported as "not a package".
  if (!file.IsOpen() || !file.Read(bytes, sizeof bytes, &done) || done != sizeof bytes) {
    return false;
  }
  *header = PackageHeader::Decode(bytes);
  return true;
}

void InspectPackage(const std::string& path, const std::string& packageCode, std::ostream& out) {
  PackageHeader header;
  // Existence is checked first, so an absent package is not reported as damaged.
  if (!platform::Exists(path)) {
    out << "    missing (the installer creates it when a patch writes to it)\n";
    return;
  }
  if (!ReadHeader(path, &header) || header.magic != PackageHeader::kMagic) {
    out << "    not a package\n";
    return;
  }
  const bool clean = header.state == PackageHeader::kClean;
  // The version text is an 8-byte field, which may lack a terminator. FieldText caps it.
  out << "    format " << FieldText(reinterpret_cast<const uint8_t*>(header.versionText), 8)
      << ", storage mode " << header.storageMode
      << (header.storageMode == 1 ? " (deflated)" : " (stored)") << ", state "
      << (clean                                       ? "clean"
          : header.state == PackageHeader::kModifying ? "being modified"
                                                      : "unknown")
      << "\n";
  PackageFile package;
  const ResultCode result = package.OpenForReading(path, packageCode);
  // The header was decoded directly above, but PackageFile does its own opening with the package
  // code, which may report recovery or failure even after a valid magic.
  if (result == kPackageNeedsRecovery) {
    out << "    an update was interrupted: the next install restores it from "
        << PackageFile::BackupPath(path) << "\n";
    return;
  }
  if (result != kPackageOk) {
    out << "    cannot be read (result " << result << ")"
        << (result == kPackageUnreadable ? ": damaged, or another package code" : "") << "\n";
    return;
  }
  out << "    " << package.entries().size() << " entries\n";
  for (const PackageEntry& entry : package.entries()) {
    out << "      " << entry.name << "  size " << entry.contentSize << "  stored "
        << entry.storedSize << "\n";
  }
  package.Close();
}

void InspectList(const PatchPayload& payload, const std::string& installer,
                 const std::string& version, std::ostream& out) {
  // Prefers the ".lst" list and falls back to ".inf" when the payload has no ".lst" entry. A
  // missing ".inf" is then caught by SizeOf.
  std::string name = "\\" + version + ".lst";
  if (payload.Find(name) == nullptr) name = "\\" + version + ".inf";
  const int32_t size = payload.SizeOf(name);
  // The buffer holds at least one byte, so data() is usable even when the size is zero or
  // negative.
  std::vector<uint8_t> bytes(size > 0 ? size : 1);
  ApplyPlan plan;
  // The checks short-circuit: extraction runs only for a positive size, and parsing only after a
  // successful extraction.
  if (size <= 0 || !payload.Extract(installer, name, bytes.data()) ||
      !ParseFirstList(name, &plan, bytes.data(), static_cast<uint32_t>(size))) {
    out << "  " << version << ": list " << name << " missing or unreadable\n";
    return;
  }
  out << "  " << version << " (" << name << ", ProgramId " << ProgramIdText(plan.programId)
      << "): " << plan.newPackages.size() << " new packages, " << plan.files.size() << " files\n";
  for (const NewPackageEntry& package : plan.newPackages) {
    // The cast prints the storage mode as a number rather than as a character.
    out << "    new package " << package.directory << "\\" << package.name << " storage mode "
        << static_cast<int>(package.flag) << "\n";
  }
  for (const FileEntry& file : plan.files) {
    out << "    " << file.op << " " << file.name << "  size " << file.size << "\n";
  }
}

}  // namespace

Status InspectClient(const std::string& gameDir, const std::string& packageCode,
                     std::ostream& out) {
  std::vector<uint8_t> bytes;
  out << "client " << gameDir << "\n";
  // config.patch must be exactly 100 bytes. The version text is the zero-terminated field in its
  // last 50 bytes.
  if (!ReadWholeFile(gameDir + "\\config.patch", &bytes)) {
    out << "  version: config.patch missing\n";
  } else if (bytes.size() != 100) {
    out << "  version: config.patch damaged (" << bytes.size() << " bytes, not 100)\n";
  } else {
    out << "  version " << FieldText(bytes.data() + 50, 50) << "\n";
  }

  const std::string manifestPath = gameDir + "\\res.pak";
  ClientManifest manifest;
  // The raw read supplies the manifest's version byte at offset 2, so at least 3 bytes are
  // required. Load then parses the same file on its own.
  if (!ReadWholeFile(manifestPath, &bytes) || bytes.size() < 3 || !manifest.Load(manifestPath)) {
    return Status::Error(gameDir + ": no readable res.pak");
  }
  out << "  manifest res.pak version " << static_cast<int>(bytes[2]) << ", ProgramId "
      << ProgramIdText(manifest.programId) << ", " << manifest.entries.size() << " packages\n";
  for (const ManifestEntry& entry : manifest.entries) {
    // The folder starts with a backslash, or is empty for a top-level package, so "\data" and
    // "gfx.pak" give "\data\gfx.pak", which is appended directly to gameDir.
    const std::string relative = std::string(entry.folder) + "\\" + entry.fileName;
    out << "  package " << relative << " (created with storage mode "
        << (entry.packageFlag != 0 ? 1 : 0) << ")\n";
    InspectPackage(gameDir + relative, packageCode, out);
  }
  return Status::OK();
}

Status InspectPatch(const std::string& installer, std::ostream& out) {
  uint8_t trailer[kPayloadTrailerSize];
  uint64_t size = 0;
  uint32_t done = 0;
  platform::File file =
      platform::File::Open(installer, platform::Access::kRead, platform::Share::kRead,
                           platform::Disposition::kOpenExisting);
  if (!file.IsOpen() || !file.Size(&size)) return Status::Error(installer + ": cannot be read");
  // The trailer is read here only for its first byte, the kind. A file shorter than the trailer
  // fails before any seek.
  if (size < sizeof trailer || !file.Seek(size - sizeof trailer) ||
      !file.Read(trailer, sizeof trailer, &done) || done != sizeof trailer) {
    return Status::Error(installer + ": no valid patch payload");
  }
  // Closed before Load, which opens the installer again itself.
  file.Close();
  PatchPayload payload;
  if (!payload.Load(installer)) return Status::Error(installer + ": no valid patch payload");

  // One extra byte beyond the code's length. The vector starts zeroed, so the text printed at 372
  // ends there.
  std::vector<char> code(payload.lencode + 1);
  payload.DecodePackageCode(code.data());
  out << "patch " << installer << "\n  kind " << static_cast<int>(trailer[0]) << "\n  need version "
      << payload.needVersion << "\n  versions";
  for (const std::string& version : payload.versions) out << " " << version;
  out << "\n  package code \"" << code.data() << "\"\n  " << payload.files.size()
      << " stored files\n";
  for (const PayloadFile& stored : payload.files) {
    out << "    " << stored.name << "  " << stored.size << " bytes\n";
  }
  out << "lists\n";
  for (const std::string& version : payload.versions) {
    InspectList(payload, installer, version, out);
  }
  return Status::OK();
}

}  // namespace toolkit
