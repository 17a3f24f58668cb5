#pragma once

// The common lines of a text in memory: lines that end in CR LF and hold
// none of the bytes that the line rules treat apart (CR, LF, NUL, Ctrl-Z;
// see common/line_reader.h). After lines of that kind, the line reader
// gives each such line as it is, so that the text can be taken in place
// up to its first other line, and the reader takes over from there.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace seqlin {

namespace detail {

// The highest byte that the line rules treat apart: Ctrl-Z.
constexpr unsigned char kHighestControl = 0x1A;

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The first byte at or after `at` and before `end` that is at most
// kHighestControl, or `end`. Eight bytes at a time: subtracting the limit
// from each byte borrows first at the first such byte, whose high bit then
// marks it; the bytes before it subtract without a borrow.
inline const char* nextLowByte(const char* at, const char* end) {
  constexpr std::uint64_t kLimits = kEachByte * (kHighestControl + 1);
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::big)
      word = __builtin_bswap64(word);
    if (std::uint64_t marks = (word - kLimits) & ~word & kHighBits)
      return at + std::countr_zero(marks) / 8;
  }
  while (at<end&& static_cast<unsigned char>(*at)> kHighestControl)
    ++at;
  return at;
}

} // namespace detail

// Hands each common line at the beginning of `text` to `take`, without its
// CR LF, and returns the bytes they take with their line ends: where the
// first other line begins, or a line without its end.
template <class Take> std::size_t takeCommonLines(std::string_view text, Take&& take) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* line = begin;
  for (const char* at = begin;;) {
    at = detail::nextLowByte(at, end);
    if (at == end)
      break;
    char byte = *at;
    if (byte == '\r') {
      if (end - at < 2 || at[1] != '\n')
        break;
      take(std::string_view(line, static_cast<std::size_t>(at - line)));
      line = at += 2;
    } else if (byte == '\n' || byte == '\0' || byte == static_cast<char>(detail::kHighestControl)) {
      break;
    } else {
      ++at; // a low byte without a rule, such as a TAB
    }
  }
  return static_cast<std::size_t>(line - begin);
}

} // namespace seqlin
