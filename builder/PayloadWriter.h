// Builds a patch payload exactly as PatchPayload::Load reads it and appends it, with its
// trailer, to a copy of a given executable. Kind 2 (the default) packs the tables into one zlib
// block with a masked MD5 text and carries the scrambled package code; kind 1 keeps the tables
// plain and has no package code.
//
// Stored bytes are taken as given: contents that the installer unpacks must already be EnzBlobs
// (MakeEnzBlob) and lists already in their stored form (MakeFileList).
#ifndef BUILDER_PAYLOADWRITER_H_
#define BUILDER_PAYLOADWRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PayloadWriter {
 public:
  void SetKind(int kind) { kind_ = kind; }
  void SetNeedVersion(std::string version) { needVersion_ = std::move(version); }
  void AddVersion(std::string version) { versions_.push_back(std::move(version)); }
  // The plain package code, at most 255 characters; stored scrambled.
  void SetPackageCode(std::string code) { packageCode_ = std::move(code); }
  void AddFile(std::string name, std::vector<uint8_t> stored);

  // The bytes to append to an image of `imageSize` bytes: stored contents, tables, trailer.
  // False on a field that does not fit its format (text too long, offsets beyond 4 GiB, ...).
  bool Build(uint64_t imageSize, std::vector<uint8_t>* out) const;
  // Writes a copy of `executablePath` followed by the payload to `outputPath`.
  bool AppendTo(const std::string& executablePath, const std::string& outputPath) const;

  // The scrambled form of a package code: first and last characters swapped, each byte masked.
  static std::vector<uint8_t> ScrambleCode(std::string_view code);

 private:
  struct Stored {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  bool BuildKind1(uint64_t imageSize, std::vector<uint8_t>* out) const;
  bool BuildKind2(uint64_t imageSize, std::vector<uint8_t>* out) const;
  bool AppendContents(uint64_t imageSize, std::vector<uint8_t>* out,
                      std::vector<uint8_t>* table) const;

  int kind_ = 2;
  std::string needVersion_;
  std::vector<std::string> versions_;
  std::string packageCode_;
  std::vector<Stored> files_;
};

#endif  // BUILDER_PAYLOADWRITER_H_
