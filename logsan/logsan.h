#pragma once

// logsan: checks the time stamps of the log files in the current folder and
// repairs each file in which they go backwards.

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
// reports it, so that a user can look first. A check only writes no file:
// it lists the folder itself.
enum class RunMode { Repair, CheckOnly };

// How a check only shows what it finds: on the console, or as JSON Lines on
// standard output.
enum class Report { Console, Json };

// The whole run, from the banner to the end; `runner` carries out the
// listing and the repair commands. Gives the exit status of what it found.
int run(CommandRunner& runner, RunMode mode = RunMode::Repair, Report report = Report::Console);

} // namespace logsan
