#pragma once

// The interpreter's frame: one command line from "/C", or command lines from
// standard input.

#include <span>
#include <string_view>

namespace doscmd {

struct [[nodiscard]] LineOutcome {
  int status = 0;
  bool exit = false; // the line was "exit"
};

// Carries out one command line: internal commands "dir", "copy", "call" and
// "exit" in any letter case, anything else an external program. A syntax
// error or a redirection that cannot be opened runs nothing.
LineOutcome executeLine(std::string_view line);

// The arguments after the program name: "/C" and one command line, or none
// to read command lines from standard input until "exit" or its end (then
// the status is that of the last command), or "-h", "--help" or
// "--version" alone. Any other arguments get one line and the usage on
// standard error, and status 2. Returns the exit status.
int runInterpreter(std::span<const std::string_view> arguments);

} // namespace doscmd
