#pragma once

// Running one command line through the command interpreter: the only way
// the tools start anything.

#include "common/host/result.h"
#include "common/run_error.h"

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The longest command line that the interpreter accepts.
inline constexpr std::size_t kMaxCommandLine = 124;

// How a command line ran: its interpreter could not be started, or it ran
// to its end with an exit status.
struct [[nodiscard]] CommandOutcome {
  // Why the interpreter could not be started, as DOS reads a failed start
  // (NoMemory where a process slot is lacking); none once it ran.
  std::optional<host::Error> startError;
  std::string interpreter; // its path
  // The interpreter's exit status in the host's numbers, -1 when the host
  // could not tell.
  int exitStatus = 0;
  bool endedByBreak = false; // it ended by a break (Ctrl+C), as the host reports one
  bool started() const { return !startError; }
};

// Runs `commandLine` through the interpreter and waits for its end; an
// interpreter that cannot be started is the outcome's to tell, not an
// error raised. An interpreter that ended by a break leaves a break
// request for the next break check. A command line longer than the
// interpreter takes, or no interpreter known at all, raises error 5.
CommandOutcome startCommand(std::string_view commandLine, Place place = Place::current());

// Raises what an interpreter that could not be started stands for: error
// 7 when memory is lacking, error 5 otherwise.
[[noreturn]] void raiseStartFailure(const CommandOutcome& outcome, Place place);

// As startCommand, and an interpreter that cannot be started raises its
// error. Returns the interpreter's exit status.
int runCommand(std::string_view commandLine, Place place = Place::current());

// The interpreter that runCommand starts: COMSPEC, or the doscmd beside the
// running program; nothing when neither is known.
std::optional<std::string> interpreterPath();

} // namespace rt
