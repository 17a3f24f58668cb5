#pragma once

// How a tool runs and ends: the frame around its steps, the fatal-error
// report, the break check between steps, and the end sequence shared by
// the normal end, a report and a break.

#include "common/console.h"
#include "common/run_error.h"

#include <functional>
#include <string_view>

namespace rt {

// How a program ends when it cannot go on, and how its console shows.
struct ProgramSettings {
  // The exit status after a fatal-error report, and after standard output
  // that could not be written.
  int failureStatus = 1;
  ConsoleSettings console;
};

// Runs the steps of a tool under its 8-character module name, and ends the
// program: normally when the steps return, with the report when one of them
// raises an error.
[[noreturn]] void runProgram(std::string_view moduleName, const std::function<void()>& steps,
                             const ProgramSettings& settings = {});

// Reports error `number` as failing at `place` and ends the program.
[[noreturn]] void fatalError(int number, Place place, const ErrorDetail& detail = {});
// Acts on a pending break request; otherwise returns at once. Standard
// output that could not be written ends the program here too, unless a
// step is under way that must be finished first.
void checkBreak();

// While it lives, standard output that fails does not end the program at a
// break check: for a step that must be finished and judged once begun.
class StepUnderWay {
public:
  StepUnderWay();
  ~StepUnderWay();
  StepUnderWay(const StepUnderWay&) = delete;
  StepUnderWay& operator=(const StepUnderWay&) = delete;
};
// The normal end, with the exit status that the run's outcome gives;
// standard output that could not be written makes it at least the failure
// status.
[[noreturn]] void endProgram(int exitStatus = 0, Place place = Place::current());

// The report line without its surrounding line ends, for a module.
std::string reportText(int number, std::string_view moduleName, Place place);
// The "SSSS:OOOO" address of a place: its source file and line.
std::string placeAddress(Place place);

} // namespace rt
