#pragma once

// The text form of numbers and the byte order of strings, shared by every
// place that shows a number or compares two strings.

#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rt {

// Counters of both tools: exact 64-bit integers.
using Counter = std::int64_t;

// A sign position ("-" or a blank), then at most 7 significant digits, in
// exponent form from 10,000,000 on.
std::string numberText(double value);
std::string numberText(Counter value);

// The number as printed: numberText and one blank.
std::string printForm(Counter value);
// numberText without its sign position.
std::string digitsForm(Counter value);
// Appends the digits form to `text`.
void appendDigitsForm(std::string& text, Counter value);
// The exact number with a point between each group of three digits, as
// the tools' own texts write large numbers ("12.345.678").
std::string groupedDigits(std::uint64_t value);

namespace detail {

// Eight bytes as one number in their byte order.
inline std::uint64_t orderedWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::little)
    word = __builtin_bswap64(word);
  return word;
}

} // namespace detail

// Byte order: bytes compare as unsigned values, and on a common beginning
// the shorter string is the smaller. Short strings, such as time stamps, are
// compared eight bytes at a time in place; the last eight of the common
// part may overlap bytes already found equal.
[[gnu::always_inline]] inline std::strong_ordering compareText(std::string_view a,
                                                               std::string_view b) {
  constexpr std::size_t kShort = 32;
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  if (common >= 8 && common <= kShort) {
    for (std::size_t i = 0; i + 8 < common; i += 8) {
      std::uint64_t x = detail::orderedWord(a.data() + i);
      std::uint64_t y = detail::orderedWord(b.data() + i);
      if (x != y)
        return x <=> y;
    }
    std::uint64_t x = detail::orderedWord(a.data() + common - 8);
    std::uint64_t y = detail::orderedWord(b.data() + common - 8);
    if (x != y)
      return x <=> y;
  } else if (common != 0) {
    if (int c = std::memcmp(a.data(), b.data(), common); c != 0)
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.size() <=> b.size();
}

} // namespace rt
