#pragma once

// logsan: checks the time stamps of the log files in the current folder and
// repairs each file in which they go backwards.

#include "common/number_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace logsan {

class CommandRunner;

// What a run does with a log that goes backwards: repairs it, or only
// reports it, so that a user can look first.
enum class RunMode { Repair, CheckOnly };

// The whole run, from the banner to the end; `runner` carries out the
// listing and the repair commands. The exit status is 1 when a name was
// left out or a repair refused, and with CheckOnly when a checked log goes
// backwards.
[[noreturn]] void run(CommandRunner& runner, RunMode mode = RunMode::Repair);

// What the check of one log file found.
struct [[nodiscard]] CheckResult {
  rt::Counter regressions = 0; // time stamps that go backwards
  // The file's lines end in LF alone (it holds an LF and no CR LF): they
  // read as one line, whose stamps say nothing.
  bool lineFeedEnds = false;
  // Why its records are not in logsan.err ("logsan.err: CAUSE"), when they
  // are not: a log whose records are missing is not repaired.
  std::string reportWithheld;
};

// Checks one log file for time stamps that go backwards, reports each on
// the console and in logsan.err, and says on standard error when its lines
// end in LF alone.
CheckResult checkOrder(const std::string& name);

} // namespace logsan
