#pragma once

// The internal command "dir [pattern] [/b]".

#include "common/host/handle.h"

#include <span>
#include <string>

namespace doscmd {

// Lists the regular files that match the pattern (default "*"), in byte
// order of their names, leaving out symbolic links, names that start with
// "." and names that hold a byte below 0x20. With "/b"
// one bare name per line; otherwise the folder, each file with its size, and
// the totals. A pattern may name a folder, or hold one before its last "/".
// Writes to `output`. Returns the status: 1 when no file matches.
int dirCommand(std::span<const std::string> arguments, host::NativeHandle output);

} // namespace doscmd
