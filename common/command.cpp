#include "common/command.h"

#include "common/console.h"
#include "common/dos_condition.h"
#include "common/host/path.h"
#include "common/host/process.h"
#include "common/host/signals.h"
#include "common/host_error_text.h"

namespace rt {

std::optional<std::string> interpreterPath() {
  if (auto comspec = host::environmentVariable("COMSPEC"))
    return comspec;
  return host::defaultInterpreter();
}

int runCommand(std::string_view commandLine, Place place) {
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
  host::HostError startError = dosCondition(HostOperation::StartProgram, outcome.startError);
  ErrorDetail detail{host::nameInTextCodePage(request.interpreter),
                     std::string(hostErrorText(startError))};
  if (startError == host::HostError::NoMemory)
    raiseError(kOutOfMemory, place, std::move(detail));
  if (startError != host::HostError::None)
    raiseError(kIllegalFunctionCall, place, std::move(detail));
  // Ctrl+C went to the command while it ran: now it is the program's break,
  // honoured once the step under way is judged.
  if (outcome.endedByBreak)
    host::requestBreak();
  return outcome.exitStatus;
}

} // namespace rt
