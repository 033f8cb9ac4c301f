// The registry stand-in: a read-only registry-export file whose keys and values the installer
// reads the way RegOpenKeyEx and RegQueryValueExA would give them.
//
// The file is what regedit exports ("Windows Registry Editor Version 5.00" or "REGEDIT4",
// "[HKEY_...\Key]" sections, `"name"="text"`, `@=`, `dword:`, `hex:` and `hex(N):` byte lists
// with "\" line continuations), in UTF-8 or in UTF-16LE with a byte-order mark, with CRLF or LF
// line ends. Key and value names match without regard to ASCII letter case. Value data are kept
// as the narrow ("A") query returns them: UTF-8 text with its terminator for "text" values, and
// for hex(1), hex(2) and hex(7) the stored UTF-16LE converted to UTF-8 unit by unit, so that a
// value stored without its terminator still arrives without one.
//
// The machine registry lives at $UPDATEPATCH_REGISTRY, by default /etc/updatepatch/registry.reg.
// A missing or unreadable file is an empty registry. Nothing here ever writes.
#ifndef PLATFORM_REGISTRY_H_
#define PLATFORM_REGISTRY_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace platform {

// Value types, numbered as the registry numbers them.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;

enum class RegStatus { kOk, kNotFound, kMoreData };

struct RegistryValue {
  uint32_t type = kRegNone;
  std::string data;  // the bytes a narrow query returns
};

class Registry {
 public:
  // False when the text is not a registry export; lines that cannot be read are skipped, as
  // regedit skips them on import.
  bool Parse(std::string_view fileBytes);
  // Reads and parses the file at `path`; false (and an empty registry) when it cannot.
  bool Load(const std::string& path);

  // `key` is a full path such as "HKEY_LOCAL_MACHINE\SOFTWARE\X"; the parents of every listed
  // key exist too. Value "" is the key's default value ("@" in the file).
  using Values = std::map<std::string, RegistryValue>;  // by folded name
  const Values* FindKey(std::string_view key) const;    // null when absent
  const RegistryValue* FindValue(std::string_view key, std::string_view name) const;

 private:
  bool ParseLine(std::string_view line, std::string* section);
  std::map<std::string, Values> keys_;  // by folded path
};

// The machine registry file: $UPDATEPATCH_REGISTRY or the default path.
std::string RegistryFilePath();

// A key under HKEY_LOCAL_MACHINE opened for reading, with the query of RegQueryValueExA: on
// kOk the data are copied and *size is their length; on kMoreData nothing is copied and *size
// is the length needed.
class RegistryKey {
 public:
  bool OpenLocalMachine(std::string_view subKey);
  RegStatus QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;
  void Close();

 private:
  bool open_ = false;
  Registry::Values values_;
};

}  // namespace platform

#endif  // PLATFORM_REGISTRY_H_
