#pragma once

// One line as the in-memory sort sees it: where its bytes lie in their
// chunk, and 16 of its bytes, from a key offset on, as two big-endian
// numbers padded with zero bytes. Lines never hold a NUL byte (the reader
// drops them), so the padding sorts before every byte of a line: keys that
// differ order their lines as the bytes do, and equal keys with padding
// mean two equal lines.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace seqlin {

struct Record {
  std::uint64_t key0;
  std::uint64_t key1;
  std::uint32_t offset; // of the line's first byte in its chunk
  std::uint32_t length; // kLongLine: the chunk holds this one line only
};

constexpr std::size_t kKeyBytes = 16;
constexpr std::uint32_t kLongLine = 0xFFFFFFFF;

namespace detail {

inline std::uint64_t bigEndian8(const char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, 8);
  if constexpr (std::endian::native == std::endian::little)
    value = __builtin_bswap64(value);
  return value;
}

// The bytes of `text` from `from` on, at most 8, padded with zero bytes.
inline std::uint64_t paddedKey(std::string_view text, std::size_t from) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    std::size_t at = from + i;
    key = key << 8 | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
  }
  return key;
}

} // namespace detail

// How many bytes `a` and `b` have in common at their beginning, at most
// `limit`.
inline std::size_t sharedLength(std::string_view a, std::string_view b, std::size_t limit) {
  std::size_t n = std::min({a.size(), b.size(), limit});
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (std::uint64_t diff = detail::bigEndian8(a.data() + i) ^ detail::bigEndian8(b.data() + i))
      return i + static_cast<std::size_t>(std::countl_zero(diff)) / 8;
  }
  while (i < n && a[i] == b[i])
    ++i;
  return i;
}

// Sets the key of `record` to the 16 bytes of `line` from `from` on.
inline void setKey(Record& record, std::string_view line, std::size_t from) {
  if (line.size() >= from + kKeyBytes) {
    record.key0 = detail::bigEndian8(line.data() + from);
    record.key1 = detail::bigEndian8(line.data() + from + 8);
  } else {
    record.key0 = detail::paddedKey(line, from);
    record.key1 = detail::paddedKey(line, from + 8);
  }
}

// Byte order of two records whose lines agree on their first `from` bytes
// and are keyed from there. Only for equal keys is `tailLess(from)` asked,
// which compares the two lines from `from` + kKeyBytes on.
template <class TailLess>
bool recordLess(const Record& a, const Record& b, const TailLess& tailLess) {
  if (a.key0 != b.key0)
    return a.key0 < b.key0;
  if (a.key1 != b.key1)
    return a.key1 < b.key1;
  return tailLess();
}

// The order of two lines with equal keys from `from` on.
inline bool tailLess(std::string_view lineA, std::string_view lineB, std::size_t from) {
  std::size_t rest = from + kKeyBytes;
  if (lineA.size() < rest || lineB.size() < rest)
    return false; // a line that ends inside equal keys: equal lines
  std::size_t at = rest + sharedLength(lineA.substr(rest), lineB.substr(rest), lineA.size());
  if (at == lineA.size() || at == lineB.size())
    return lineA.size() < lineB.size();
  return static_cast<unsigned char>(lineA[at]) < static_cast<unsigned char>(lineB[at]);
}

} // namespace seqlin
