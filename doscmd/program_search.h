#pragma once

// External programs: where a command name lies, and running it.

#include "common/host/handle.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace doscmd {

// The program file that a command name denotes: the name itself, or the
// name without a ".exe" or ".com" ending, matched ignoring the case of a to
// z. A name holding "/" is a path; any other is looked for in the directory
// of the interpreter, then in the absolute entries of PATH, never in the
// current directory.
std::optional<std::string> findProgram(std::string_view name);

// Runs words[0] with the further words as its arguments, without a shell,
// and waits for its end; `input` and `output` are handles, or kInvalidHandle
// to inherit.
// Returns its exit status, 128 plus the signal that ended it, 127 when it is
// not found, 126 when it cannot be started.
int runProgram(std::span<const std::string> words, host::NativeHandle input,
               host::NativeHandle output);

} // namespace doscmd
