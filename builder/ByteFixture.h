// Test support: stored formats written out byte by byte, straight from their tables, so that a
// writer and its reader cannot share a mistake unnoticed.
#ifndef BUILDER_BYTEFIXTURE_H_
#define BUILDER_BYTEFIXTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A text in a fixed field, zero-padded: name fields are 260 bytes.
inline void PutText(Bytes* b, const std::string& text, size_t field = 260) {
  b->insert(b->end(), text.begin(), text.end());
  b->insert(b->end(), field - text.size(), 0);
}

#endif  // BUILDER_BYTEFIXTURE_H_
