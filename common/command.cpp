#include "common/command.h"

#include "common/console.h"
#include "common/dos_condition.h"
#include "common/host/process.h"
#include "common/host/signals.h"

namespace rt {

std::optional<std::string> interpreterPath() {
  if (auto comspec = host::environmentVariable("COMSPEC"))
    return comspec;
  return host::defaultInterpreter();
}

int runCommand(std::string_view commandLine, Place place) {
  if (commandLine.size() > kMaxCommandLine)
    raiseError(kIllegalFunctionCall, place);
  std::optional<std::string> interpreter = interpreterPath();
  if (!interpreter)
    raiseError(kIllegalFunctionCall, place);
  host::CommandLineRequest request{std::move(*interpreter), std::string(commandLine)};

  console().flush();
  host::Outcome outcome;
  {
    host::InterruptsToChild interrupts;
    outcome = host::runCommandLine(request);
  }
  console().afterCommand();
  host::HostError startError = dosCondition(HostOperation::StartProgram, outcome.startError);
  if (startError == host::HostError::NoMemory)
    raiseError(kOutOfMemory, place);
  if (startError != host::HostError::None)
    raiseError(kIllegalFunctionCall, place);
  // Ctrl+C went to the command while it ran: now it is the program's break,
  // honoured once the step under way is judged.
  if (outcome.endedByBreak)
    host::requestBreak();
  return outcome.exitStatus;
}

} // namespace rt
