#pragma once

// The rules for a file name given to a channel.

#include <string>
#include <string_view>

namespace rt {

// False for a name with a wildcard, a control byte or a character that a
// file name may not hold.
bool isValidFileName(std::string_view name);

// True for a name that a listing of the folder shows: none that starts
// with "." (a hidden name), and none that holds a control byte, which would
// break the listing's lines.
bool isListedName(std::string_view name);

// The name of the same file as the host names it: case-insensitive for the
// letters a to z, an exact match first.
std::string hostFileName(std::string_view name);

// The full path with the letters a to z upper-cased: equal for two names of
// one file.
std::string fullPathKey(std::string_view hostName);

} // namespace rt
