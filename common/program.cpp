#include "common/program.h"

#include "common/channels.h"
#include "common/console.h"
#include "common/host/file.h"
#include "common/host/signals.h"
#include "common/host/terminal.h"
#include "common/host_error_text.h"
#include "common/letter_case.h"
#include "common/messages.h"
#include "common/tool_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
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
  host::BreakSignal breakSignal = host::BreakSignal::Interrupt;
};

ProgramState& state() {
  static ProgramState s;
  return s;
}

enum class Ending { Normal, OutputFailed, Report, Break };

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
  // Set for endSequence, which offers the key prompt only after a reported error or a break.
  state().currentError = message;
  console().writeDirect("\r\n" + reportText(number, state().module, place) + "\r\n");
  std::string hint = programName() + ": ";
  if (!detail.file.empty())
    hint += detail.file + ": ";
  hint += detail.cause.empty() ? std::string(messageText(message)) : detail.cause;
  reportToolLine(hint);
}

[[noreturn]] void endSequence(Ending ending, Place place, int exitStatus = 0) {
  // Every channel is closed, so that its data reaches the disk; a failure
  // reports itself and the others are still closed.
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    if (!isOpen(channel))
      continue;
    try {
      closeChannels({channel}, place);
    } catch (const RunError& error) {
      writeReport(error.number, error.place, error.detail);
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
  switch (ending) {
  case Ending::Normal:
    if (outputFailed())
      exitStatus = std::max(exitStatus, s.failureStatus);
    host::endProcess(exitStatus);
  case Ending::OutputFailed:
  case Ending::Report:
    static_cast<void>(outputFailed()); // the status says it already
    host::endProcess(s.failureStatus);
  case Ending::Break:
    break;
  }
  host::endByBreak(s.breakSignal);
}

// Hashes the bare file name with 32-bit FNV-1a, so the directory the source was built in does not
// change the address.
std::uint16_t sourceFileId(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    // The cast keeps a byte above 127 from being sign-extended into the upper bits of the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Folds the upper half into the lower, so that all 32 bits affect the 16 that are kept.
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

} // namespace

std::string placeAddress(Place place) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint16_t segment = sourceFileId(place.file_name());
  auto offset = static_cast<std::uint16_t>(place.line());
  // Filled with colons; the loop overwrites positions 0 to 3 and 5 to 8 from the right, and the
  // colon at 4 remains.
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
  // Numbers from 0x9800 on give the bare text. Those from 0x9400 leave out the line part, since
  // 0x9400 is itself the text about a missing line number. Error 53 is 0x1035 and gets every part.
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

void runProgram(std::string_view moduleName, const std::function<void()>& steps,
                const ProgramSettings& settings) {
  ProgramState& s = state();
  s.module = std::string(moduleName);
  s.module.resize(8, ' ');
  s.failureStatus = settings.failureStatus;
  s.stdinIsConsole = host::isTerminal(host::standardInput());
  s.stdoutIsConsole = host::isTerminal(host::standardOutput());
  console().start(settings.console);
  host::installBreakHandlers();
  try {
    steps();
  } catch (const RunError& error) {
    fatalError(error.number, error.place, error.detail);
  } catch (const std::bad_alloc&) {
    fatalError(kOutOfMemory, Place::current());
  }
  endProgram();
}

void fatalError(int number, Place place, const ErrorDetail& detail) {
  writeReport(number, place, detail);
  endSequence(Ending::Report, place);
}

StepUnderWay::StepUnderWay() {
  ++state().stepsUnderWay;
}

StepUnderWay::~StepUnderWay() {
  --state().stepsUnderWay;
}

void checkBreak() {
  if (console().failure() && state().stepsUnderWay == 0)
    endSequence(Ending::OutputFailed, Place::current());
  if (!host::breakRequested())
    return;
  state().breakSignal = host::requestedBreak();
  host::clearBreakRequest();
  if (state().stdinIsConsole)
    host::discardTypeAhead(host::standardInput());
  state().currentError = kMsgInterrupted;
  // The break message is no notice: a quiet run ends by its signal alone.
  if (!console().isQuiet())
    console().writeDirect(messageText(kMsgInterrupted));
  endSequence(Ending::Break, Place::current());
}

void endProgram(int exitStatus, Place place) {
  endSequence(Ending::Normal, place, exitStatus);
}

} // namespace rt
