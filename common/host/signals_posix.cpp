// Break requests and signal settings for POSIX hosts. Only generic POSIX
// code lives here.

#include "common/host/signals.h"

#include "common/host/signals_posix.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace host {

namespace {

// The signal of the pending break request, 0 while there is none. The
// first request stays: the break signals are blocked while one is noted.
volatile std::sig_atomic_t breakFlag = 0;

extern "C" void noteBreak(int signal) {
  if (breakFlag == 0)
    breakFlag = signal;
}

int signalNumber(BreakSignal signal) {
  switch (signal) {
  case BreakSignal::Interrupt:
    break;
  case BreakSignal::Terminate:
    return SIGTERM;
  case BreakSignal::HangUp:
    return SIGHUP;
  }
  return SIGINT;
}

struct sigaction savedInterrupt {};

// The names of files to remove when a signal ends the process: a few at a
// time at most, each held in a slot that the handler reads without
// allocating.
constexpr std::size_t kRemovalSlots = 8;
struct RemovalSlot {
  std::atomic<bool> used{false};
  std::atomic<bool> armed{false};
  char path[PATH_MAX];
};
std::array<RemovalSlot, kRemovalSlots> removals;

// The signals that end a process, can be caught and are not a break: the
// handler removes the files, then the signal ends the process as it would
// have. Faults that the program itself causes stay with their default.
constexpr int kEndingSignals[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPOLL)
    SIGPOLL,
#endif
};

extern "C" void removeAndEnd(int signal) {
  for (RemovalSlot& slot : removals) {
    if (slot.armed.load())
      ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The signals whose handling this process or its children change, and
// which of them the caller had ignored when the process started: those stay
// ignored, here and in every child, as for a program started in the
// background or under nohup. Noted once, before anything is changed.
constexpr int kSetByThisProcess[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGCHLD};
sigset_t ignoredAtStart;
bool startNoted = false;

void noteStart() {
  sigemptyset(&ignoredAtStart);
  for (int signal : kSetByThisProcess) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
      sigaddset(&ignoredAtStart, signal);
  }
  startNoted = true;
}

bool ignoredByCaller(int signal) {
  if (sigismember(&ignoredAtStart, signal) == 1)
    return true;
  struct sigaction before {};
  return ::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
}

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

void setHandler(int signal, void (*handler)(int), unsigned flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (handler == &noteBreak) {
    for (int other : kBreakSignals)
      sigaddset(&action.sa_mask, other);
  }
  action.sa_flags = static_cast<int>(flags);
  ::sigaction(signal, &action, nullptr);
}

} // namespace

void installBreakHandlers() {
  if (!startNoted)
    noteStart();
  for (int signal : kBreakSignals) {
    if (!ignoredByCaller(signal))
      setHandler(signal, &noteBreak, SA_RESTART);
  }
  for (int signal : kEndingSignals) {
    if (!ignoredByCaller(signal))
      setHandler(signal, &removeAndEnd, SA_RESETHAND);
  }
  // Console output to a closed pipe is a failed write, not fatal; so is a
  // write beyond the file size limit.
  setHandler(SIGPIPE, SIG_IGN, 0);
  setHandler(SIGXFSZ, SIG_IGN, 0);
  // A caller that ignores its children's ends would make every wait of this
  // process fail.
  setHandler(SIGCHLD, SIG_DFL, 0);
  sigset_t relied;
  sigemptyset(&relied);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD})
    sigaddset(&relied, signal);
  ::sigprocmask(SIG_UNBLOCK, &relied, nullptr);
}

sigset_t signalsDefaultInChildren() {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : kSetByThisProcess) {
    if (signal == SIGCHLD || !startNoted || sigismember(&ignoredAtStart, signal) != 1)
      sigaddset(&defaults, signal);
  }
  return defaults;
}

bool breakRequested() {
  return breakFlag != 0;
}

BreakSignal requestedBreak() {
  switch (breakFlag) {
  case SIGTERM:
    return BreakSignal::Terminate;
  case SIGHUP:
    return BreakSignal::HangUp;
  default:
    return BreakSignal::Interrupt;
  }
}

void clearBreakRequest() {
  breakFlag = 0;
}

void requestBreak() {
  if (breakFlag == 0)
    breakFlag = SIGINT;
}

InterruptsToChild::InterruptsToChild() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &savedInterrupt);
}

InterruptsToChild::~InterruptsToChild() {
  ::sigaction(SIGINT, &savedInterrupt, nullptr);
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) : slot_(-1) {
  if (path.size() >= PATH_MAX)
    return;
  for (std::size_t i = 0; i < kRemovalSlots; ++i) {
    bool expected = false;
    if (!removals[i].used.compare_exchange_strong(expected, true))
      continue;
    std::memcpy(removals[i].path, path.c_str(), path.size() + 1);
    removals[i].armed.store(true);
    slot_ = static_cast<int>(i);
    return;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ < 0)
    return;
  RemovalSlot& slot = removals[static_cast<std::size_t>(slot_)];
  slot.armed.store(false);
  slot.used.store(false);
}

void endByBreak(BreakSignal signal) {
  int number = signalNumber(signal);
  std::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(number);
  ::_exit(128 + number);
}

} // namespace host
