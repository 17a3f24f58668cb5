/*
 * Judges names byte by byte and maps them to the host's form without keeping state; none of these
 * functions calls another, so checking a name before resolving it is up to the caller.
 */
#include "common/file_name.h"

#include "common/host/file.h"
#include "common/letter_case.h"

#include <algorithm>

namespace rt {

bool isValidFileName(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // The unsigned value lets bytes from 0x80 up pass; as a signed char they would compare as
    // negative and be refused.
    if (c < 0x20)
      return false;
    switch (c) {
    case '*':
    case '?':
    case '"':
    case '+':
    case ',':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return false;
    // "C:LOG" passes, while "AB:" fails at index 2 and "C:A:" at index 3.
    case ':': {
      // Only right after a drive letter.
      auto drive = static_cast<unsigned char>(name[0]);
      bool isDrive = i == 1 && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'));
      if (!isDrive)
        return false;
      break;
    }
    default:
      break;
    }
  }
  // An empty name also ends here.
  return true;
}

bool isListedName(std::string_view name) {
  return !name.starts_with('.') && std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20;
  });
}

std::string hostFileName(std::string_view name) {
  return host::resolveName(name);
}

std::string fullPathKey(std::string_view hostName) {
  std::string key = host::absolutePath(hostName);
  for (char& c : key)
    c = upperLetter(c);
  return key;
}

} // namespace rt
