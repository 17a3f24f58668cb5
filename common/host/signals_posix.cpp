// Break requests for POSIX hosts. Only generic POSIX code lives here.

#include "common/host/signals.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

namespace host {

namespace {

volatile std::sig_atomic_t breakFlag = 0;

extern "C" void noteBreak(int) {
  breakFlag = 1;
}

struct sigaction savedInterrupt {};

} // namespace

void installBreakHandlers() {
  struct sigaction action {};
  action.sa_handler = &noteBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the caller had ignored stays ignored, as for a program
    // started in the background or under nohup.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signal, &action, nullptr);
  }
  // Console output to a closed pipe is ignored, not fatal.
  std::signal(SIGPIPE, SIG_IGN);
}

bool breakRequested() {
  return breakFlag != 0;
}

void clearBreakRequest() {
  breakFlag = 0;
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

void endByInterrupt() {
  std::signal(SIGINT, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGINT);
  ::_exit(130);
}

void endProcess(int status) {
  ::_exit(status);
}

} // namespace host
