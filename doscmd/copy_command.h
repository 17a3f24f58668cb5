#pragma once

// The internal command "copy source target".

#include <span>
#include <string>

namespace doscmd {

// Copies the source byte for byte over the target, replacing it in one
// rename and keeping its permission bits; the target stays untouched on
// every failure. Writes the success line to `output`. Returns the status.
int copyCommand(std::span<const std::string> arguments, int output);

} // namespace doscmd
