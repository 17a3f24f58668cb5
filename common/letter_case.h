#pragma once

// Letter case as the system knows it: only the ASCII letters a to z have an
// upper-case form; every other byte, code-page letters included, is its own.

#include <string_view>

namespace rt {

inline char upperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

inline char lowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

// Equal when the bytes are equal or differ only in the case of a to z.
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperLetter(a[i]) != upperLetter(b[i]))
      return false;
  return true;
}

} // namespace rt
