#include "doscmd/interpreter.h"

#include "doscmd/command_line.h"
#include "doscmd/copy_command.h"
#include "doscmd/dir_command.h"
#include "doscmd/dos_names.h"
#include "doscmd/messages.h"
#include "doscmd/program_search.h"
#include "doscmd/redirection.h"
#include "doscmd/report.h"

#include "common/host/file.h"
#include "common/host/signals.h"
#include "common/host/terminal.h"

#include <string>

namespace doscmd {

namespace {

int runCommand(std::span<const std::string> words, const CommandStreams& streams) {
  std::string_view name = words.front();
  std::span<const std::string> arguments = words.subspan(1);
  if (rt::equalIgnoringCase(name, "dir"))
    return dirCommand(arguments, streams.output());
  if (rt::equalIgnoringCase(name, "copy"))
    return copyCommand(arguments, streams.output());
  if (rt::equalIgnoringCase(name, "call")) {
    if (arguments.empty())
      return kStatusSuccess;
    words = arguments;
  }
  return runProgram(words, streams.redirectedInput(), streams.redirectedOutput());
}

// One line, read a byte at a time so that the input after it stays for the
// programs that the line starts. A CR before the LF belongs to the line end.
// False at the end of the input with nothing read, and on a break request.
bool readLine(std::string& line) {
  line.clear();
  char byte = 0;
  for (;;) {
    if (!host::waitUntilReadable(host::standardInput()))
      return false;
    std::size_t got = 0;
    if (host::readSome(host::standardInput(), std::span<char>(&byte, 1), got) !=
            host::HostError::None ||
        got == 0)
      return !line.empty();
    if (byte == '\n')
      break;
    line += byte;
  }
  if (line.ends_with('\r'))
    line.pop_back();
  return true;
}

int runInteractive() {
  bool prompt = host::isTerminal(host::standardInput());
  int status = kStatusSuccess;
  std::string line;
  for (;;) {
    if (prompt)
      writeOutput(host::standardOutput(), host::absolutePath("") + ">");
    if (!readLine(line))
      return status;
    LineOutcome outcome = executeLine(line);
    if (outcome.exit || host::breakRequested())
      return status;
    status = outcome.status;
  }
}

} // namespace

LineOutcome executeLine(std::string_view line) {
  ParsedCommand command = parseCommandLine(line);
  if (command.error != SyntaxError::None) {
    reportError(text::syntaxErrorText(command.error));
    return {kStatusFailure, false};
  }
  if (!command.words.empty() && rt::equalIgnoringCase(command.words.front(), "exit"))
    return {kStatusSuccess, true};
  CommandStreams streams;
  if (!streams.open(command.redirections))
    return {kStatusFailure, false};
  if (command.words.empty())
    return {kStatusSuccess, false};
  return {runCommand(command.words, streams), false};
}

int runInterpreter(std::span<const std::string_view> arguments) {
  // A break ends the interpreter once the command under way has cleaned up
  // after itself (a copy removes its temporary file).
  host::installBreakHandlers();
  int status = kStatusFailure;
  if (arguments.empty())
    status = runInteractive();
  else if (arguments.size() == 2 && rt::equalIgnoringCase(arguments[0], "/c"))
    status = executeLine(arguments[1]).status;
  else if (arguments.size() == 1 && arguments[0] == "--help")
    status = writeOutput(host::standardOutput(), text::helpText());
  else if (arguments.size() == 1 && arguments[0] == "--version")
    status = writeOutput(host::standardOutput(), text::kVersion);
  else
    reportError(text::kUsage);
  if (host::breakRequested())
    host::endByInterrupt();
  return status;
}

} // namespace doscmd
