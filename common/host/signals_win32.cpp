// Break requests for Windows hosts. Only Win32 code lives here: the
// console's control handler in place of signals.

#include "common/host/signals.h"

#include <windows.h>

#include <atomic>

namespace host {

namespace {

// The exit code of a process that Ctrl+C ended (STATUS_CONTROL_C_EXIT).
constexpr UINT kEndedByBreak = 0xC000013A;
// How long the handler of a closing console holds the process up, so that
// the program can honour the request and close its files before the
// system ends it (it allows 5 s).
constexpr DWORD kCloseGraceMs = 4500;

// The pending break request, the first one made: its signal and 1, or 0
// for none, in one word, so that a request is never seen without its
// signal.
std::atomic<int> pendingBreak{0};

void noteBreak(BreakSignal signal) {
  int none = 0;
  pendingBreak.compare_exchange_strong(none, static_cast<int>(signal) + 1);
}
// Commands under way: Ctrl+C then belongs to them. A console's "ignore
// Ctrl+C" flag would be inherited by every command, so the handler takes
// the key instead and lets it go.
std::atomic<int> commandsRunning{0};

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    if (commandsRunning.load() == 0)
      noteBreak(BreakSignal::Interrupt);
    return TRUE;
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    // The request to end, as SIGHUP and SIGTERM on POSIX: the program ends
    // at its next break check, on this thread's time.
    noteBreak(event == CTRL_CLOSE_EVENT ? BreakSignal::HangUp : BreakSignal::Terminate);
    ::Sleep(kCloseGraceMs);
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

void installBreakHandlers() {
  // A caller that had Ctrl+C ignored (a new process group) left the flag
  // that keeps the key from the handler: it stays ignored. Nothing else
  // that a caller sets changes what a wait or a write reports here.
  static_cast<void>(::SetConsoleCtrlHandler(&onControl, TRUE));
}

bool breakRequested() {
  return pendingBreak.load() != 0;
}

BreakSignal requestedBreak() {
  int pending = pendingBreak.load();
  return pending != 0 ? static_cast<BreakSignal>(pending - 1) : BreakSignal::Interrupt;
}

void clearBreakRequest() {
  pendingBreak = 0;
}

void requestBreak() {
  noteBreak(BreakSignal::Interrupt);
}

InterruptsToChild::InterruptsToChild() {
  ++commandsRunning;
}

InterruptsToChild::~InterruptsToChild() {
  --commandsRunning;
}

// A file that has a name while it is written is deleted with its last
// handle on this host, however the process ends (see pending_file_win32):
// there is nothing left to remove.
RemovedOnSignal::RemovedOnSignal(const std::string&) : slot_(-1) {}

RemovedOnSignal::~RemovedOnSignal() = default;

// Windows has no signals to end by: every break ends with the code of an
// end by Ctrl+C, which a caller takes for a break.
void endByBreak(BreakSignal) {
  ::ExitProcess(kEndedByBreak);
}

} // namespace host
