#pragma once

// The repair of a log file: sorted by the sorter, repeated lines removed by
// linedrop, copied back by the interpreter. A log file is replaced only by
// the complete result of this very repair: each step's output is checked
// before the next step runs, and the log file must not have changed while
// the repair ran.

#include "run_error.h"

#include <string>
#include <string_view>

namespace logsan {

// Runs one command line; the seam between the repair and the interpreter.
class CommandRunner {
public:
  virtual ~CommandRunner() = default;
  virtual void run(std::string_view commandLine, rt::Place place) = 0;
};

// The command runner of the program: the command interpreter.
class InterpreterRunner final : public CommandRunner {
public:
  void run(std::string_view commandLine, rt::Place place) override;
};

enum class RepairOutcome { Repaired, Refused };

// Repairs the log file `name`. A refused repair leaves the file as it was
// and says so on the console.
RepairOutcome repairFile(const std::string& name, CommandRunner& runner,
                         rt::Place place = rt::Place::current());

// True when the name can stand inside double quotes on a command line.
bool isQuotable(std::string_view name);

} // namespace logsan
