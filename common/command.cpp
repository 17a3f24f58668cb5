#include "command.h"

#include "console.h"
#include "host/process.h"
#include "host/signals.h"

namespace rt {

std::string interpreterPath() {
  if (auto comspec = host::environmentEntry("COMSPEC="))
    return *comspec;
  return host::programDirectory() + "/doscmd";
}

void runCommand(std::string_view commandLine, Place place) {
  if (commandLine.size() > kMaxCommandLine)
    raiseError(kIllegalFunctionCall, place);
  host::StartRequest request;
  request.program = interpreterPath();
  if (!commandLine.empty())
    request.arguments = {"/C", std::string(commandLine)};

  console().flush();
  host::Outcome outcome;
  {
    host::InterruptsToChild interrupts;
    outcome = host::runAndWait(request);
  }
  console().afterCommand();
  if (outcome.startError == host::HostError::NoMemory)
    raiseError(kOutOfMemory, place);
  if (outcome.startError != host::HostError::None)
    raiseError(kIllegalFunctionCall, place);
}

} // namespace rt
