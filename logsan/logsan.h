#pragma once

// logsan: checks the time stamps of the log files in the current folder and
// repairs each file in which they go backwards.

namespace logsan {

class CommandRunner;

// What a run does with a log that goes backwards: repairs it, or only
// reports it, so that a user can look first. A check only writes no file:
// it lists the folder itself.
enum class RunMode { Repair, CheckOnly };

// How a check only shows what it finds: on the console, or as JSON Lines on
// standard output.
enum class Report { Console, Json };

// The whole run, from the banner to the end; `runner` carries out the
// listing and the repair commands. The exit status is 1 when a name or a
// log was left out, a log's lines end in LF alone, or a repair was refused,
// and with CheckOnly when a checked log goes backwards.
[[noreturn]] void run(CommandRunner& runner, RunMode mode = RunMode::Repair,
                      Report report = Report::Console);

} // namespace logsan
