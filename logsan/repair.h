#pragma once

// The repair of a log file: sorted by the sorter, repeated lines removed by
// linedrop, copied back by the interpreter. A log file is replaced only by
// the complete result of this very repair: the repair keeps the log open
// from its census on, checks each step's output before the next step runs,
// and after the copy checks the file that then bears the log's name. When
// that is not the expected result, or the log changed meanwhile, the
// original goes back in its place.

#include "common/command.h"
#include "common/run_error.h"

#include <string>
#include <string_view>

namespace logsan {

// Runs one command line and tells how it went: its interpreter could not
// be started, or it ran to its end with an exit status. The seam between
// the repair and the interpreter.
class CommandRunner {
public:
  virtual ~CommandRunner() = default;
  virtual rt::CommandOutcome run(std::string_view commandLine, rt::Place place) = 0;
};

// The command runner of the program: the command interpreter.
class InterpreterRunner final : public CommandRunner {
public:
  rt::CommandOutcome run(std::string_view commandLine, rt::Place place) override;
};

enum class RepairOutcome { Repaired, Refused };

// Repairs the log file `name`. A refused repair leaves the file as it was
// and says so on the console. A break ends the program between two steps;
// once the copy has run, only after its result has been judged.
[[nodiscard]] RepairOutcome repairFile(const std::string& name, CommandRunner& runner,
                                       rt::Place place = rt::Place::current());

// A repair of the file `name` that is refused for `reason` before it began,
// or as one of its steps: one line on the console names the file and the
// reason, and says that the file stays as it was.
RepairOutcome refuse(const std::string& name, std::string_view reason);

// True when the name can stand inside double quotes on a command line.
bool isQuotable(std::string_view name);
// True when every command of a repair of the file `name` fits the longest
// command line.
bool fitsRepairCommands(std::string_view name);

} // namespace logsan
