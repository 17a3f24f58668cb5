#pragma once

// The text form of numbers and the byte order of strings, shared by every
// place that shows a number or compares two strings.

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

// Byte order: bytes compare as unsigned values, and on a common beginning
// the shorter string is the smaller.
inline std::strong_ordering compareText(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  if (common != 0) {
    if (int c = std::memcmp(a.data(), b.data(), common); c != 0)
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.size() <=> b.size();
}

} // namespace rt
