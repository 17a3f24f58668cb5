#pragma once

// The DOS rules for names: letters a to z match ignoring case, "nul" is the
// null device, and the wildcards of a listing.

#include "common/letter_case.h"

#include <string_view>

namespace doscmd {

// True for "nul" in any letter case.
bool isNullDevice(std::string_view name);

// '*' matches any run of bytes, '?' exactly one; letters a to z match
// ignoring case.
bool matchesWildcard(std::string_view pattern, std::string_view name);

} // namespace doscmd
