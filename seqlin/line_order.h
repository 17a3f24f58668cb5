#pragma once

// The order of output lines, byte order as compareText defines it, made
// cheap: each line carries its first 8 bytes as a big-endian number, padded
// with zero bytes. Different keys order two lines as their bytes do; only
// equal keys need the bytes themselves.

#include "common/number_text.h"

#include <cstdint>
#include <string_view>

namespace seqlin {

inline std::uint64_t prefixKey(std::string_view line) {
  std::size_t n = line.size() < 8 ? line.size() : 8;
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    std::uint64_t byte = i < n ? static_cast<unsigned char>(line[i]) : 0u;
    key = key << 8 | byte;
  }
  return key;
}

// A line and its key.
struct KeyedLine {
  std::uint64_t key;
  std::string_view line;
};

inline KeyedLine keyed(std::string_view line) {
  return {prefixKey(line), line};
}

inline bool lineLess(const KeyedLine& a, const KeyedLine& b) {
  if (a.key != b.key)
    return a.key < b.key;
  // Equal keys of two lines of 8 bytes or more: their first 8 bytes agree.
  if (a.line.size() >= 8 && b.line.size() >= 8)
    return rt::compareText(a.line.substr(8), b.line.substr(8)) < 0;
  return rt::compareText(a.line, b.line) < 0;
}

} // namespace seqlin
