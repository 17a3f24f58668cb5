#pragma once

// logsan: checks the time stamps of the log files in the current folder and
// repairs each file in which they go backwards.

#include "common/number_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace logsan {

class CommandRunner;

// logsan's exit statuses. Every log was checked and none goes backwards
// any more; every log was checked and one still goes backwards (found by
// --check, or its repair refused); a log could not be checked, or the run
// could not go on. The greater wins.
inline constexpr int kStatusClean = 0;
inline constexpr int kStatusRegressed = 1;
inline constexpr int kStatusTrouble = 2;

// What a run does with a log that goes backwards: repairs it, or only
// reports it, so that a user can look first.
enum class RunMode { Repair, CheckOnly };

// The whole run, from the banner to the end; `runner` carries out the
// listing and the repair commands. It ends with the exit status of what it
// found.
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
