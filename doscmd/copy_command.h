#pragma once

// The internal command "copy source target".

#include "common/host/handle.h"

#include <span>
#include <string>

namespace doscmd {

// Copies the source byte for byte over the target, replacing it in one
// rename and keeping its permission bits, owner and group; the target stays
// untouched on every failure and on a break request, which ends the copy
// without a message. Writes the success line to `output`. Returns the
// status.
int copyCommand(std::span<const std::string> arguments, host::NativeHandle output);

} // namespace doscmd
