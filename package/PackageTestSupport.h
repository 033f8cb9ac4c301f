// Test support for packages: fixtures built byte by byte (so that the reader is checked against
// the stored format, not against its own writer) and a way to list what a package holds.
#ifndef PACKAGE_PACKAGETESTSUPPORT_H_
#define PACKAGE_PACKAGETESTSUPPORT_H_

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Packs/FormatConstants.h"
#include "package/PackageCode.h"
#include "package/PackageFile.h"
#include "payload/Md5.h"

namespace package_test {

using Contents = std::vector<std::pair<std::string, std::string>>;  // live entries, in order

inline void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

inline std::string Deflate(const std::string& data) {
  uLongf length = compressBound(data.size());
  std::string out(length, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &length,
           reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(length);
  return out;
}

inline std::string Header(const char* version, uint32_t mode, uint32_t dataEnd, uint8_t state) {
  std::string h = "PK";
  std::string text(version);
  text.resize(8, '\0');
  h += text;
  h += std::string(2, '\0');
  Put32(&h, mode);
  Put32(&h, dataEnd);
  h.push_back(static_cast<char>(state));
  h += std::string(3, '\0');
  return h;
}

// The directory block of `version` (1, 2 or 3) for a raw directory.
inline std::string DirectoryBlock(int version, const std::string& directory,
                                  const std::string& packageCode) {
  std::string block;
  Put32(&block, static_cast<uint32_t>(directory.size()));
  if (directory.empty()) return block;
  std::string compressed = Deflate(directory);
  if (version >= 2) {
    char digest[kMd5HexSize];
    Md5Hex(static_cast<uint32_t>(compressed.size()), compressed.data(), digest);
    for (int i = 0; i < 32; ++i)
      block.push_back(static_cast<char>(digest[i] ^ format::kFormatMask));
  }
  if (version == 3) {
    EncipherDirectory(ScramblePackageCode(packageCode),
                      reinterpret_cast<uint8_t*>(compressed.data()), compressed.size());
  }
  return block + compressed;
}

// A whole package holding `contents` in storage mode `mode`.
inline std::string BuildPackage(int version, const Contents& contents,
                                const std::string& packageCode, uint32_t mode = 0,
                                uint8_t state = PackageHeader::kClean) {
  std::string data, directory;
  for (const auto& [name, content] : contents) {
    const std::string stored = mode == 1 ? Deflate(content) : content;
    Put32(&directory, static_cast<uint32_t>(name.size()));
    directory += name;
    Put32(&directory, static_cast<uint32_t>(24 + data.size()));
    Put32(&directory, static_cast<uint32_t>(content.size()));
    Put32(&directory, static_cast<uint32_t>(stored.size()));
    data += stored;
  }
  const std::string text = std::to_string(version) + ".0";
  return Header(text.c_str(), mode, static_cast<uint32_t>(24 + data.size()), state) + data +
         DirectoryBlock(version, directory, packageCode);
}

// Every live entry with its content; an unreadable entry reads as "<unreadable>".
inline Contents ReadAll(PackageFile& package) {
  Contents out;
  for (uint32_t i = 0; i < package.entries().size(); ++i) {
    const PackageEntry& e = package.entries()[i];
    if (e.retired()) continue;
    std::vector<uint8_t> content;
    out.emplace_back(e.name, package.ReadEntry(i, &content)
                                 ? std::string(content.begin(), content.end())
                                 : std::string("<unreadable>"));
  }
  return out;
}

}  // namespace package_test

#endif  // PACKAGE_PACKAGETESTSUPPORT_H_
