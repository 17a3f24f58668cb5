#pragma once

// The frame of logsan and linedrop: their steps run inside it, with the
// break check between them, and it ends them in one place, with the end
// sequence shared by the normal end, a fatal-error report and a break:
// every channel closed, so that its data reaches the disk, the end prompt
// where the console shows a report or a break, and the exit status. It
// runs inside the tools' frame (rt::runTool, common/tool_frame.h), which
// ends the process.
//
// The calls that may throw the break (rt::BreakEnd): rt::checkBreak, and
// the calls of the run-time that run a break check between steps of their
// own, rt::printBanner. Every other call of the run-time throws at most the
// fatal end (rt::FatalEnd, common/program_end.h) or std::bad_alloc.

#include "common/console.h"
#include "common/program_end.h"
#include "common/run_error.h"

#include <functional>
#include <string>
#include <string_view>

namespace rt {

// How a program ends when it cannot go on, and how its console shows.
struct ProgramSettings {
  // The exit status after a fatal-error report, and after standard output
  // that could not be written.
  int failureStatus = 1;
  ConsoleSettings console;
};

// Runs the steps of a program under its 8-character module name, ends them
// with the end sequence, and gives the exit status: the one that the steps
// return, or the status of a tool's fault that they throw (its line goes
// to standard error after the end sequence), at least the failure status
// when standard output could not be written; the failure status after a
// fatal-error report, which a fatal end of a run-time error or a lack of
// memory shows. A break ends the steps at a break check: the frame shows
// the break message, runs the end sequence and throws the break on, to the
// tools' frame that ends the process by its signal.
int runProgram(std::string_view moduleName, const std::function<int()>& steps,
               const ProgramSettings& settings = {});

// Throws the break for a pending break request; otherwise returns at once.
// Standard output that could not be written ends the run here too, as a
// fatal end with the failure status whose line the end sequence writes,
// unless a step is under way that must be finished first.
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

// The report line without its surrounding line ends, for a module.
std::string reportText(int number, std::string_view moduleName, Place place);
// The "SSSS:OOOO" address of a place: its source file and line.
std::string placeAddress(Place place);

} // namespace rt
