/*
 * Reads a registry export into a map from folded key path to a map of folded value names. Load
 * reads the whole file and calls Parse, which decodes the bytes to UTF-8, joins continued lines,
 * requires the header first, and hands each other line to ParseLine together with the current
 * section. FindKey and FindValue fold their arguments before looking up, so lookups ignore ASCII
 * case. RegistryKey::OpenLocalMachine loads the machine file again on every call and copies one
 * key's values, so QueryValue answers from that copy and keeps working after the Registry is gone.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/File.h"

namespace platform {
namespace {

// An export is a few kilobytes; anything near this is not one.
constexpr uint64_t kMaxFileSize = 16u << 20;

// Lowers only ASCII A-Z; other bytes, including every byte of a multi-byte UTF-8 character, are
// kept, so non-ASCII names match only byte for byte.
std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Example: U+65E5 needs three bytes: 0xE0|6, 0x80|0x17 and 0x80|0x25 give E6 97 A5.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16LE to the narrow form. A zero unit stays a zero byte, so terminators survive as they
// were stored; an unpaired surrogate becomes '?', as the narrow query substitutes it. An odd
// last byte is no whole unit and is dropped.
std::string NarrowFromUtf16(const uint8_t* bytes, size_t size) {
  std::string out;
  size_t units = size / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    // A high surrogate is joined only when another unit follows, so the read of bytes[2i+2] and
    // bytes[2i+3] stays inside the buffer; D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      uint32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), &out);
        // Skips the low unit that was just consumed.
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = '?';
    AppendUtf8(u, &out);
  }
  return out;
}

// Strips spaces and tabs at both ends, but a carriage return only at the end, which is where a
// CRLF line leaves it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Reads a quoted string with the export's two escapes (\\ and \") from the start of *s.
bool ReadQuoted(std::string_view* s, std::string* out) {
  // On success *s is advanced past the closing quote; on failure *s is left as it was, though *out
  // may hold part of the text.
  if (s->empty() || s->front() != '"') return false;
  out->clear();
  for (size_t i = 1; i < s->size(); ++i) {
    char c = (*s)[i];
    if (c == '"') {
      s->remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      // Any other escape, or a backslash as the last character, fails the whole string.
      if (i + 1 >= s->size() || ((*s)[i + 1] != '\\' && (*s)[i + 1] != '"')) return false;
      c = (*s)[++i];
    }
    out->push_back(c);
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexNumber(std::string_view s, uint32_t* value) {
  // At most eight digits, so shifting four bits per digit never overflows 32 bits; an empty string
  // is refused.
  if (s.empty() || s.size() > 8) return false;
  *value = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    *value = (*value << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

// "41,00,42,00" (blanks allowed around the bytes; an empty list is no bytes).
bool ParseByteList(std::string_view s, std::vector<uint8_t>* out) {
  out->clear();
  s = Trim(s);
  // An empty list is read as zero bytes, as in "hex(1):".
  if (s.empty()) return true;
  while (true) {
    size_t comma = s.find(',');
    std::string_view token = Trim(s.substr(0, comma));
    uint32_t byte;
    // An empty token, such as the one after a trailing comma, fails ParseHexNumber and so fails
    // the whole list.
    if (token.size() > 2 || !ParseHexNumber(token, &byte)) return false;
    out->push_back(static_cast<uint8_t>(byte));
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// Example: "dword:0000012c" gives type 4 and the little-endian bytes 2c 01 00 00, and a quoted
// text gets a zero byte appended; for hex(N) the type N is read in hex.
bool ParseData(std::string_view s, RegistryValue* value) {
  s = Trim(s);
  if (!s.empty() && s.front() == '"') {
    std::string text;
    if (!ReadQuoted(&s, &text) || !Trim(s).empty()) return false;
    value->type = kRegSz;
    value->data = text;
    value->data.push_back('\0');
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    uint32_t number;
    if (!ParseHexNumber(Trim(s.substr(6)), &number)) return false;
    value->type = kRegDword;
    value->data.assign(4, '\0');
    for (int i = 0; i < 4; ++i) value->data[i] = static_cast<char>(number >> (8 * i));
    return true;
  }
  uint32_t type = kRegBinary;
  if (s.substr(0, 4) == "hex(") {
    size_t close = s.find("):");
    if (close == std::string_view::npos || !ParseHexNumber(s.substr(4, close - 4), &type)) {
      return false;
    }
    s.remove_prefix(close + 2);
  } else if (s.substr(0, 4) == "hex:") {
    s.remove_prefix(4);
  } else {
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ParseByteList(s, &bytes)) return false;
  value->type = type;
  // Only types 1, 2 and 7 are text, so only they are converted from UTF-16; every other type keeps
  // its bytes as listed.
  if (type == kRegSz || type == kRegExpandSz || type == kRegMultiSz) {
    value->data = NarrowFromUtf16(bytes.data(), bytes.size());
  } else {
    value->data.assign(bytes.begin(), bytes.end());
  }
  return true;
}

// The file as UTF-8: UTF-16LE with its byte-order mark is converted, a UTF-8 mark dropped.
std::string DecodeFile(std::string_view bytes) {
  // Only the little-endian mark is recognised; any other bytes are taken as UTF-8.
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
    return NarrowFromUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

}  // namespace

bool Registry::Parse(std::string_view fileBytes) {
  // Cleared first, so a refused file leaves an empty registry.
  keys_.clear();
  std::string text = DecodeFile(fileBytes);
  std::string_view rest = text;
  bool sawHeader = false;
  std::string section;  // folded path of the current key; empty when values are not taken
  std::string logical;  // one line with its continuations joined
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    // When there is no newline left, the rest is the last line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!logical.empty()) line = Trim(line);
    logical += line;
    // Only byte lists are continued: a quoted text that ends in a backslash ends in '"'.
    if (!logical.empty() && logical.back() == '\\' && logical.find("=hex") != std::string::npos) {
      logical.pop_back();
      continue;
    }
    std::string_view whole = Trim(logical);
    // Blank lines may come before the header, but the first other line, even a comment, must be
    // the header.
    if (!sawHeader) {
      if (!whole.empty()) {
        if (whole != "Windows Registry Editor Version 5.00" && whole != "REGEDIT4") return false;
        sawHeader = true;
      }
    } else if (!whole.empty() && whole.front() != ';') {
      // ParseLine's result is ignored, so an unreadable line is skipped and later lines are still
      // read.
      ParseLine(whole, &section);
    }
    logical.clear();
  }
  // A file that ends on a continued byte list still has that line parsed.
  if (!logical.empty() && sawHeader) ParseLine(Trim(logical), &section);
  return sawHeader;
}

bool Registry::ParseLine(std::string_view line, std::string* section) {
  // Parse passes only non-empty lines, so front() and back() are valid.
  if (line.front() == '[') {
    // Cleared before any check, so after a bad or deletion section header, value lines are dropped
    // until the next valid header.
    section->clear();
    if (line.back() != ']') return false;
    std::string_view path = line.substr(1, line.size() - 2);
    if (path.empty() || path.front() == '-') return false;  // deletions are for imports
    *section = Fold(path);
    // Creates the key even when it has no values.
    keys_[*section];
    // Parents exist as soon as a child does.
    for (size_t cut = section->rfind('\\'); cut != std::string::npos && cut > 0;
         cut = section->rfind('\\', cut - 1)) {
      keys_[section->substr(0, cut)];
    }
    return true;
  }
  // Value lines before any valid section are refused.
  if (section->empty()) return false;
  std::string name;
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else if (!ReadQuoted(&line, &name)) {
    return false;
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return false;
  line.remove_prefix(1);
  Values& values = keys_[*section];
  // "=-" removes a value read earlier in the file.
  if (Trim(line) == "-") {
    values.erase(Fold(name));
    return true;
  }
  RegistryValue value;
  // A value whose data cannot be read leaves any earlier value of that name in place.
  if (!ParseData(line, &value)) return false;
  values[Fold(name)] = std::move(value);
  return true;
}

bool Registry::Load(const std::string& path) {
  keys_.clear();
  File file = File::Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting);
  uint64_t size = 0;
  // The size cap also keeps the uint32_t cast of size below from truncating.
  if (!file.IsOpen() || !file.Size(&size) || size > kMaxFileSize) return false;
  std::string bytes(size, '\0');
  uint32_t done = 0;
  // A short read counts as failure; keys_ was already cleared, so the registry stays empty.
  if (!file.Read(bytes.data(), static_cast<uint32_t>(size), &done) || done != size) return false;
  return Parse(bytes);
}

// The pointer refers into keys_ and stays valid only until the next Parse or Load.
const Registry::Values* Registry::FindKey(std::string_view key) const {
  auto it = keys_.find(Fold(key));
  return it == keys_.end() ? nullptr : &it->second;
}

const RegistryValue* Registry::FindValue(std::string_view key, std::string_view name) const {
  const Values* values = FindKey(key);
  if (values == nullptr) return nullptr;
  auto it = values->find(Fold(name));
  return it == values->end() ? nullptr : &it->second;
}

std::string RegistryFilePath() {
  const char* path = std::getenv("UPDATEPATCH_REGISTRY");
  // An empty variable counts as unset.
  return path != nullptr && *path != '\0' ? path : "/etc/updatepatch/registry.reg";
}

bool RegistryKey::OpenLocalMachine(std::string_view subKey) {
  Close();
  Registry registry;
  // A failed load leaves the registry empty, so FindKey below returns null and opening fails.
  registry.Load(RegistryFilePath());
  const Registry::Values* values = registry.FindKey("HKEY_LOCAL_MACHINE\\" + std::string(subKey));
  if (values == nullptr) return false;
  // The values are copied, because the local registry is destroyed on return.
  values_ = *values;
  open_ = true;
  return true;
}

RegStatus RegistryKey::QueryValue(std::string_view name, uint32_t* type, void* data,
                                  uint32_t* size) const {
  // A closed key finds nothing.
  auto it = open_ ? values_.find(Fold(name)) : values_.end();
  if (it == values_.end()) return RegStatus::kNotFound;
  const std::string& bytes = it->second.data;
  *type = it->second.type;
  // Example: 261 bytes against a 260-byte buffer gives kMoreData with *size 261 and copies
  // nothing.
  if (bytes.size() > *size) {
    *size = static_cast<uint32_t>(bytes.size());
    return RegStatus::kMoreData;
  }
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  *size = static_cast<uint32_t>(bytes.size());
  return RegStatus::kOk;
}

void RegistryKey::Close() {
  open_ = false;
  values_.clear();
}

}  // namespace platform
