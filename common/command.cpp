#include "common/command.h"

#include "common/console.h"
#include "common/dos_condition.h"
#include "common/host/process.h"
#include "common/host/signals.h"

namespace rt {

namespace {
constexpr int kSignalStatusBase = 128;
}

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
  if (outcome.endedBySignal != 0)
    return kSignalStatusBase + outcome.endedBySignal;
  return outcome.exitStatus;
}

} // namespace rt
