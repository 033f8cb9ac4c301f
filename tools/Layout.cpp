/*
 * Parses a layout text into PackageSpecs line by line, failing on the first bad line with its
 * number. Parse replaces the layout's packages only after every line is accepted. PackagesAt
 * filters the specs by their first version. FindPackage and CheckNoClash compare entry names
 * against the specs' stems and paths.
 */
#include "tools/Layout.h"

#include <sstream>

#include "app/ClientVersion.h"
#include "builder/FormatWriters.h"
#include "tools/EntryNames.h"

namespace toolkit {
namespace {

// Longest version text that the payload's fields accept.
constexpr size_t kMaxVersionText = 24;  // the payload's version fields

Status LineError(int line, const std::string& what) {
  return Status::Error("layout line " + std::to_string(line) + ": " + what);
}

bool IsVersionText(std::string_view text) {
  // Only the first character is checked to be a digit, so "1.05" passes and "v1" does not.
  return !text.empty() && text.size() <= kMaxVersionText && text[0] >= '0' && text[0] <= '9';
}

}  // namespace

Status Layout::Parse(std::string_view text, Layout* out) {
  std::vector<PackageSpec> packages;
  std::istringstream lines{std::string(text)};
  std::string line;
  // Counts every line, including blank and comment lines, so error numbers match the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    // Everything from '#' on is dropped. A comment-only line becomes empty and is skipped at 442,
    // so a '#' can never be part of a path.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string keyword, path, flag, since, extra;
    if (!(words >> keyword)) continue;
    if (keyword != "package") return LineError(number, "unknown keyword \"" + keyword + "\"");
    if (!(words >> path >> flag)) {
      return LineError(number, "expected: package <path> <0|1> [<first version>]");
    }
    // The version is optional. A failed extraction leaves `since` empty.
    words >> since;
    if (words >> extra) return LineError(number, "unexpected \"" + extra + "\"");

    PackageSpec spec;
    spec.path = path;
    if (!IsEntryName(path)) {
      return LineError(number, "package path \"" + path + "\" must look like \\folder\\name.pak");
    }
    // IsEntryName guarantees a leading backslash, so rfind always finds one. For "\top.pak" it is
    // at 0, giving an empty folder.
    const size_t slash = path.rfind('\\');
    spec.folder = path.substr(0, slash);
    spec.fileName = path.substr(slash + 1);
    // Requires at least one character before a dot that is fourth from the end: "a.pak" passes,
    // ".pak" and "gfx" fail.
    if (spec.fileName.size() < 5 || spec.fileName[spec.fileName.size() - 4] != '.') {
      return LineError(number, "package file \"" + spec.fileName +
                                   "\" needs a name and a three-letter extension");
    }
    spec.stem = path.substr(0, path.size() - 4);
    if (flag != "0" && flag != "1") {
      return LineError(number, "storage mode must be 0 (stored) or 1 (deflated)");
    }
    spec.flag = flag == "1" ? 1 : 0;
    if (!since.empty() && !IsVersionText(since)) {
      return LineError(number, "\"" + since + "\" is not a version text");
    }
    spec.since = since;
    // Duplicates are found by stem, so "\a.pak" and "\a.dat" also count as the same package.
    for (const PackageSpec& other : packages) {
      if (other.stem == spec.stem) return LineError(number, "package " + path + " named twice");
    }
    packages.push_back(std::move(spec));
  }
  out->packages_ = std::move(packages);
  return Status::OK();
}

Status Layout::Load(const std::string& path, Layout* out) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return Status::Error("cannot read layout file " + path);
  return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), out);
}

std::vector<PackageSpec> Layout::PackagesAt(std::string_view version) const {
  std::vector<PackageSpec> present;
  for (const PackageSpec& spec : packages_) {
    // Compares as numbers, not text. A package without a first version is present at every
    // version.
    if (spec.since.empty() || VersionToNumber(spec.since) <= VersionToNumber(version)) {
      present.push_back(spec);
    }
  }
  return present;
}

int FindPackage(const std::vector<PackageSpec>& packages, std::string_view name) {
  for (size_t i = 0; i < packages.size(); ++i) {
    const std::string& stem = packages[i].stem;
    // The stem must be followed by a backslash, so "\data" routes "\data\x.txt" but not
    // "\datax\y.txt" or "\data" itself. The first match in layout order wins.
    if (name.size() > stem.size() && name.substr(0, stem.size()) == stem &&
        name[stem.size()] == '\\') {
      return static_cast<int>(i);
    }
  }
  return -1;
}

Status CheckNoClash(const std::vector<std::string>& names,
                    const std::vector<PackageSpec>& packages) {
  for (const PackageSpec& spec : packages) {
    // The backup path is the stem plus ".bak", so "\data\gfx.pak" reserves "\data\gfx.bak".
    const std::string backup = spec.stem + ".bak";
    for (const std::string& name : names) {
      if (name == spec.path || name == backup) {
        return Status::Error("tree file " + name + " clashes with package " + spec.path);
      }
    }
  }
  return Status::OK();
}

}  // namespace toolkit
