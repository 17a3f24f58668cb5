#include "common/command.h"

#include "common/console.h"
#include "common/dos_condition.h"
#include "common/host/process.h"
#include "common/host/signals.h"
#include "common/host_error_text.h"

namespace rt {

std::optional<std::string> interpreterPath() {
  if (auto comspec = host::environmentVariable("COMSPEC"))
    return comspec;
  return host::defaultInterpreter();
}

CommandOutcome startCommand(std::string_view commandLine, Place place) {
  if (commandLine.size() > kMaxCommandLine)
    raiseError(kIllegalFunctionCall, place, {{}, "Befehlszeile l\x84nger als 124 Bytes"});
  std::optional<std::string> interpreter = interpreterPath();
  if (!interpreter)
    raiseError(kIllegalFunctionCall, place,
               {{},
                "kein Befehlsinterpreter: COMSPEC fehlt, und der Ordner des Programms "
                "ist nicht zu ermitteln"});
  host::CommandLineRequest request{std::move(*interpreter), std::string(commandLine)};

  console().flush();
  host::Outcome outcome;
  {
    host::InterruptsToChild interrupts;
    outcome = host::runCommandLine(request);
  }
  console().afterCommand();
  // Ctrl+C went to the command while it ran: now it is the program's break,
  // honoured once the step under way is judged.
  if (outcome.endedByBreak)
    host::requestBreak();
  return {dosCondition(HostOperation::StartProgram, outcome.startError),
          std::move(request.interpreter), outcome.exitStatus, outcome.endedByBreak};
}

void raiseStartFailure(const CommandOutcome& outcome, Place place) {
  ErrorDetail detail{outcome.interpreter, std::string(hostErrorText(outcome.startError))};
  raiseError(outcome.startError == host::HostError::NoMemory ? kOutOfMemory : kIllegalFunctionCall,
             place, std::move(detail));
}

int runCommand(std::string_view commandLine, Place place) {
  CommandOutcome outcome = startCommand(commandLine, place);
  if (!outcome.started())
    raiseStartFailure(outcome, place);
  return outcome.exitStatus;
}

} // namespace rt
