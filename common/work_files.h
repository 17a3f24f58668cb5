#pragma once

// The staging copy that linedrop has the interpreter make of the file it
// filters. It is made anew on every run from a file that stays where it
// is, so it never holds the only copy of anything: a copy onto it need not
// wait for the device, and losing it to a crash loses nothing.

#include <string_view>

namespace rt {

inline constexpr std::string_view kStagingCopy = "LINEDROP.inp";

} // namespace rt
