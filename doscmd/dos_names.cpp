#include "doscmd/dos_names.h"

namespace doscmd {

bool isNullDevice(std::string_view name) {
  return rt::equalIgnoringCase(name, "nul");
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
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || rt::upperLetter(pattern[p]) == rt::upperLetter(name[n]))) {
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
