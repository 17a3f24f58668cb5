#include "common/program.h"

#include "common/channels.h"
#include "common/console.h"
#include "common/host/file.h"
#include "common/host/signals.h"
#include "common/host/terminal.h"
#include "common/host_error_text.h"
#include "common/letter_case.h"
#include "common/messages.h"
#include "common/program_end.h"
#include "common/tool_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <thread>

namespace rt {

namespace {

constexpr int kLastChannel = 255;

struct ProgramState {
  std::string module = "        ";
  int currentError = 0;
  bool stdinIsConsole = false;
  bool stdoutIsConsole = false;
  int stepsUnderWay = 0;
  int failureStatus = 1;
};

ProgramState& state() {
  static ProgramState s;
  return s;
}

// How the steps ended: they returned, a tool's fault or standard output
// that failed ended them, a fatal-error report, or a break.
enum class Ending { Normal, Fault, Report, Break };

// The program's name as its user types it: the module name in lower case.
std::string programName() {
  std::string name = state().module;
  name.erase(name.find_last_not_of(' ') + 1);
  for (char& c : name)
    c = lowerLetter(c);
  return name;
}

// Standard output that failed: what the program showed is lost, so the run
// is no success; one line on standard error says why.
bool outputFailed() {
  const std::optional<host::Error>& failure = console().failure();
  if (!failure)
    return false;
  reportToolLine(programName() + ": Standardausgabe nicht schreibbar (" + hostErrorText(*failure) +
                 ").");
  return true;
}

// The report on standard output, as the program's users have always seen
// it, and beside it one line on standard error that says in plain words
// what failed and with which file.
void writeReport(int number, Place place, const ErrorDetail& detail) {
  int message = kMsgErrorBase + number;
  state().currentError = message;
  console().writeDirect("\r\n" + reportText(number, state().module, place) + "\r\n");
  reportToolLine(causeLine(programName() + ": ", number, detail));
}

// The break end: keys typed ahead are lost, and the break message follows
// the last output on its line. It is no notice: a quiet run ends by its
// signal alone.
void showBreak() {
  ProgramState& s = state();
  if (s.stdinIsConsole)
    host::discardTypeAhead(host::standardInput());
  s.currentError = kMsgInterrupted;
  if (!console().isQuiet())
    console().writeDirect(messageText(kMsgInterrupted));
}

// The end sequence, and the exit status it gives: `exitStatus`, at least
// the failure status when standard output could not be written, and the
// failure status after a report. `faultLine`, the line of a tool's fault
// that ended the steps, goes to standard error after the console's last
// output.
int endSequence(Ending ending, int exitStatus, std::string_view faultLine = {}) {
  // Every channel is closed, so that its data reaches the disk; a failure
  // reports itself and the others are still closed.
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    if (!isOpen(channel))
      continue;
    try {
      closeChannels({channel});
    } catch (const FatalEnd& error) {
      writeReport(error.number(), error.place(), error.detail());
      if (ending != Ending::Break)
        ending = Ending::Report;
    }
  }
  ProgramState& s = state();
  if (s.currentError != 0 && s.currentError < kMsgNoLocation && s.stdinIsConsole &&
      s.stdoutIsConsole) {
    console().writeDirect("\r\n");
    console().writeDirect(messageText(kMsgEndPrompt));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host::discardTypeAhead(host::standardInput());
    host::readOneKey(host::standardInput());
    console().writeDirect("\r\n");
  }
  console().flush();
  if (!faultLine.empty())
    reportToolLine(faultLine);
  switch (ending) {
  case Ending::Normal:
  case Ending::Fault:
    return outputFailed() ? std::max(exitStatus, s.failureStatus) : exitStatus;
  case Ending::Report:
    static_cast<void>(outputFailed()); // the status says it already
    return s.failureStatus;
  case Ending::Break:
    break;
  }
  return exitStatus;
}

std::uint16_t sourceFileId(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

} // namespace

std::string placeAddress(Place place) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint16_t segment = sourceFileId(place.file_name());
  auto offset = static_cast<std::uint16_t>(place.line());
  std::string address(9, ':');
  for (int i = 0; i < 4; ++i) {
    address[static_cast<std::size_t>(3 - i)] = kHex[(segment >> (4 * i)) & 0xF];
    address[static_cast<std::size_t>(8 - i)] = kHex[(offset >> (4 * i)) & 0xF];
  }
  return address;
}

std::string reportText(int number, std::string_view moduleName, Place place) {
  int message = kMsgErrorBase + number;
  std::string text(messageText(message));
  if (message < kMsgNoLocation) {
    text += messageText(kMsgIn);
    if (message < kMsgNoLineNumber) {
      // The programs carry no line numbers.
      text += messageText(kMsgLine);
      text += messageText(kMsgNoLineNumber);
    }
    text += messageText(kMsgModule);
    text += moduleName;
    text += messageText(kMsgAtAddress);
    text += placeAddress(place);
  }
  return text;
}

int runProgram(std::string_view moduleName, const std::function<int()>& steps,
               const ProgramSettings& settings) {
  ProgramState& s = state();
  s.module = std::string(moduleName);
  s.module.resize(8, ' ');
  s.failureStatus = settings.failureStatus;
  s.currentError = 0;
  s.stdinIsConsole = host::isTerminal(host::standardInput());
  s.stdoutIsConsole = host::isTerminal(host::standardOutput());
  console().start(settings.console);
  host::installBreakHandlers();
  Ending ending = Ending::Normal;
  int status = 0;
  std::string faultLine;
  std::optional<BreakEnd> broke;
  try {
    status = steps();
  } catch (const BreakEnd& request) {
    showBreak();
    ending = Ending::Break;
    broke = request;
  } catch (const FatalEnd& end) {
    if (end.isReport()) {
      writeReport(end.number(), end.place(), end.detail());
      ending = Ending::Report;
    } else {
      ending = Ending::Fault;
      status = end.status();
      faultLine = end.line();
    }
  } catch (const std::bad_alloc&) {
    writeReport(kOutOfMemory, Place::current(), {});
    ending = Ending::Report;
  }
  status = endSequence(ending, status, faultLine);
  // The tools' frame ends the process by the break's signal.
  if (broke)
    throw *broke;
  return status;
}

StepUnderWay::StepUnderWay() {
  ++state().stepsUnderWay;
}

StepUnderWay::~StepUnderWay() {
  --state().stepsUnderWay;
}

void checkBreak() {
  ProgramState& s = state();
  // The end sequence says why.
  if (console().failure() && s.stepsUnderWay == 0)
    throw FatalEnd("", s.failureStatus);
  if (!host::breakRequested())
    return;
  host::BreakSignal signal = host::requestedBreak();
  host::clearBreakRequest();
  throw BreakEnd(signal);
}

} // namespace rt
