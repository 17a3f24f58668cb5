#pragma once

// Running one command line through the command interpreter: the only way
// the tools start anything.

#include "common/run_error.h"

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The longest command line that the interpreter accepts.
inline constexpr std::size_t kMaxCommandLine = 124;

// Runs `commandLine` through the interpreter and waits for its end. Returns
// the interpreter's exit status in the host's numbers, -1 when the host
// could not tell it. An interpreter that ended by a break leaves a break
// request for the next break check. An interpreter that cannot start
// raises error 5, or 7 when memory is lacking.
int runCommand(std::string_view commandLine, Place place = Place::current());

// The interpreter that runCommand starts: COMSPEC, or the doscmd beside the
// running program; nothing when neither is known.
std::optional<std::string> interpreterPath();

} // namespace rt
