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
#include "common/tool_frame.h"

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
    host::Result<std::size_t> got =
        host::readSome(host::standardInput(), std::span<char>(&byte, 1));
    if (!got || *got == 0)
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

namespace {

bool isHelp(std::string_view argument) {
  return argument == "-h" || argument == "--help";
}

// A command line that the interpreter does not take: the line names the
// first argument that it cannot take.
[[noreturn]] void refuseArguments(std::span<const std::string_view> arguments) {
  auto naming = [](std::string_view message, std::string_view argument) {
    return std::string(message) + " - " + std::string(argument);
  };
  std::string_view first = arguments.front();
  bool lineSwitch = rt::equalIgnoringCase(first, "/c");
  std::string line;
  if (lineSwitch && arguments.size() == 1)
    line = text::kCommandLineMissing;
  else if (lineSwitch) // the command line is one argument
    line = naming(text::kTooManyParameters, arguments[2]);
  else if (isHelp(first) || first == "--version")
    line = naming(text::kTooManyParameters, arguments[1]);
  else if (first.starts_with("/") || first.starts_with("-"))
    line = naming(text::kInvalidSwitch, first);
  else
    line = naming(text::kInvalidParameter, first);
  throw rt::usageError(std::move(line), std::string(text::kUsage));
}

int interpret(std::span<const std::string_view> arguments) {
  if (arguments.empty())
    return runInteractive();
  if (arguments.size() == 2 && rt::equalIgnoringCase(arguments[0], "/c"))
    return executeLine(arguments[1]).status;
  if (arguments.size() == 1 && isHelp(arguments[0]))
    return writeText(host::standardOutput(), text::helpText());
  if (arguments.size() == 1 && arguments[0] == "--version")
    return writeText(host::standardOutput(), text::kVersion);
  refuseArguments(arguments);
}

} // namespace

int runInterpreter(std::span<const std::string_view> arguments) {
  // A break ends the interpreter once the command under way has cleaned up
  // after itself (a copy removes its temporary file).
  host::installBreakHandlers();
  int status = rt::runTool("", [&] { return interpret(arguments); });
  if (host::breakRequested())
    host::endByBreak(host::requestedBreak());
  return status;
}

} // namespace doscmd
