#include "common/command.h"

#include "common/console.h"
#include "common/dos_condition.h"
#include "common/host/file.h"
#include "common/host/path.h"
#include "common/host/process.h"
#include "common/host/signals.h"
#include "common/host_error_text.h"
#include "common/locale_text.h"

#include <memory>
#include <system_error>
#include <thread>

namespace rt {

namespace {

// What a command writes to standard output, passed through the program on
// its way to the console and converted into the locale's form as it comes.
// The command writes into a pipe, which a thread of the program reads until
// every writer has closed it.
class ConvertedOutput {
public:
  ConvertedOutput() = default;
  ConvertedOutput(const ConvertedOutput&) = delete;
  ConvertedOutput& operator=(const ConvertedOutput&) = delete;
  ~ConvertedOutput() { finish(); }

  // False when no pipe or no thread can be had: the command then writes to
  // the program's own standard output, unconverted.
  bool start() {
    host::Result<host::Pipe> pipe = host::makePipe();
    if (!pipe)
      return false;
    read_ = std::move(pipe->readEnd);
    write_ = std::move(pipe->writeEnd);
    try {
      relay_ = std::thread([this] { relay(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  host::NativeHandle commandEnd() const { return write_.native(); }

  // After the command: the program's own write end closes, and what the
  // command wrote last passes on.
  void finish() {
    static_cast<void>(write_.close()); // a pipe's end closes without loss
    if (relay_.joinable())
      relay_.join();
  }

private:
  void relay() {
    constexpr std::size_t kPart = 64 * 1024;
    auto part = std::make_unique_for_overwrite<char[]>(kPart);
    LocaleForm::Stream stream(LocaleForm::user());
    std::string converted;
    for (;;) {
      host::Result<std::size_t> got = host::readSome(read_.native(), {part.get(), kPart});
      if (!got || *got == 0)
        break;
      converted.clear();
      stream.append({part.get(), *got}, converted);
      console().passOn(converted);
    }
    converted.clear();
    stream.finish(converted);
    console().passOn(converted);
  }

  host::FileHandle read_;
  host::FileHandle write_;
  std::thread relay_;
};

// The handles that the command's output goes to, by the console's settings.
// Without a null device or a pipe, the command writes where the program
// does.
struct CommandHandles {
  host::FileHandle discarded;
  std::unique_ptr<ConvertedOutput> converted;

  void prepare(host::CommandLineRequest& request) {
    switch (console().commandOutput()) {
    case CommandOutput::Inherited:
      return;
    case CommandOutput::Discarded: {
      host::Result<host::FileHandle> null = host::openNullDevice(host::Access::Write);
      if (!null)
        return;
      discarded = std::move(*null);
      request.standardOutput = discarded.native();
      request.standardError = discarded.native();
      return;
    }
    case CommandOutput::Converted:
      converted = std::make_unique<ConvertedOutput>();
      if (converted->start())
        request.standardOutput = converted->commandEnd();
      return;
    }
  }
};

} // namespace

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
  host::Result<host::ProcessEnd> ran = host::ProcessEnd{};
  {
    CommandHandles handles;
    handles.prepare(request);
    host::InterruptsToChild interrupts;
    ran = host::runCommandLine(request);
  }
  console().afterCommand();
  if (!ran)
    return {dosCondition(HostOperation::StartProgram, ran.error()), std::move(request.interpreter)};
  // Ctrl+C went to the command while it ran: now it is the program's break,
  // honoured once the step under way is judged.
  if (ran->endedByBreak)
    host::requestBreak();
  return {std::nullopt, std::move(request.interpreter), ran->exitStatus, ran->endedByBreak};
}

void raiseStartFailure(const CommandOutcome& outcome, Place place) {
  host::Error error = outcome.startError.value_or(host::ErrorKind::Other);
  ErrorDetail detail{host::nameInTextCodePage(outcome.interpreter), hostErrorText(error)};
  raiseError(error == host::ErrorKind::NoMemory ? kOutOfMemory : kIllegalFunctionCall, place,
             std::move(detail));
}

int runCommand(std::string_view commandLine, Place place) {
  CommandOutcome outcome = startCommand(commandLine, place);
  if (!outcome.started())
    raiseStartFailure(outcome, place);
  return outcome.exitStatus;
}

} // namespace rt
