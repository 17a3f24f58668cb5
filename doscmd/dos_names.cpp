#include "dos_names.h"

namespace doscmd {

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

bool sameLetter(char a, char b) {
  return upper(a) == upper(b);
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameLetter(a[i], b[i]))
      return false;
  }
  return true;
}

bool isNullDevice(std::string_view name) {
  return equalIgnoringCase(name, "nul");
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  // On a mismatch the last '*' takes one more byte of the name; a match
  // never needs an earlier '*' to be widened again.
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != kNoStar) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

} // namespace doscmd
