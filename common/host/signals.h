#pragma once

// Break requests of the host: Ctrl+C, and the host's requests to end.

namespace host {

// Installs handlers that only note a request to end the program (SIGINT,
// SIGTERM, SIGHUP on POSIX; one that the caller ignored stays ignored) and
// makes a closed console harmless.
void installBreakHandlers();
// True once a break was requested; the request stays until taken.
bool breakRequested();
void clearBreakRequest();

// While a command runs the program leaves Ctrl+C to the command.
class InterruptsToChild {
public:
  InterruptsToChild();
  ~InterruptsToChild();
  InterruptsToChild(const InterruptsToChild&) = delete;
  InterruptsToChild& operator=(const InterruptsToChild&) = delete;
};

// Ends the process by the interrupt signal, so that a caller sees it.
[[noreturn]] void endByInterrupt();
// Ends the process with `status`, without running further clean-up.
[[noreturn]] void endProcess(int status);

} // namespace host
