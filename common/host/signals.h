#pragma once

// Break requests of the host: Ctrl+C, and the host's requests to end; and
// the settings of the signals that the programs rely on.

#include <string>

namespace host {

// Installs handlers that only note a request to end the program (SIGINT,
// SIGTERM, SIGHUP on POSIX; one that the caller ignored stays ignored) and
// makes a closed console harmless. Settings that a caller may have left
// behind and that would change what the program sees are put right: a
// child's end is reported to its wait, and a write beyond the file size
// limit fails as a write instead of ending the process.
void installBreakHandlers();
// What asked for a break: Ctrl+C, or the host's request to end the
// program (SIGTERM or SIGHUP on POSIX; a closing console, a log-off or a
// shutdown on Windows). The program ends by that same signal.
enum class BreakSignal { Interrupt, Terminate, HangUp };

// True once a break was requested; the request stays until taken.
bool breakRequested();
// The signal of the pending request, the first one made; Interrupt when
// none is pending.
BreakSignal requestedBreak();
void clearBreakRequest();
// Notes a break request as Ctrl+C would.
void requestBreak();

// While a command runs the program leaves Ctrl+C to the command.
class InterruptsToChild {
public:
  InterruptsToChild();
  ~InterruptsToChild();
  InterruptsToChild(const InterruptsToChild&) = delete;
  InterruptsToChild& operator=(const InterruptsToChild&) = delete;
};

// A file that is removed if the process is ended by any signal that can be
// caught, for the time this object lives: a temporary file that has a name
// while it is written.
class RemovedOnSignal {
public:
  explicit RemovedOnSignal(const std::string& path);
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

private:
  int slot_;
};

// Ends the process by `signal`, so that a caller sees it.
[[noreturn]] void endByBreak(BreakSignal signal);

} // namespace host
