// Loaded into a program before its own libraries: every wait of that
// program for a child's status fails at once, as a host that reports no
// status would, and the host has no process descriptors. With
// FAILING_WAIT_EVERY set, also the wait that would leave the status in
// place fails, so that only the state of the process tells its end.
// With FAILING_WAIT_TOLD naming a FIFO, the program's first look at a
// child's end by other means than the failing waits (the wait that leaves
// the status in place, or, when that fails too, a signal 0 to the child)
// writes the child's process ID and a line end into it: a stand-in that
// the program runs learns there that the program waits for it that way.
// The programs that it starts are not affected.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

bool everyWait = false;
char told[4096];

// The programs that the program starts get an environment without this
// library.
[[gnu::constructor]] void keepToThisProgram() {
  everyWait = std::getenv("FAILING_WAIT_EVERY") != nullptr;
  const char* fifo = std::getenv("FAILING_WAIT_TOLD");
  std::snprintf(told, sizeof told, "%s", fifo ? fifo : "");
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("FAILING_WAIT_EVERY");
  ::unsetenv("FAILING_WAIT_TOLD");
}

template <typename Function> Function real(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

// Tells the FIFO, once for each child, that the program waits for `child`
// by other means.
void tell(pid_t child) {
  static pid_t lastTold = 0;
  if (told[0] == '\0' || child == lastTold)
    return;
  lastTold = child;
  int fifo = ::open(told, O_WRONLY | O_NONBLOCK);
  if (fifo < 0)
    return;
  char line[32];
  int length = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(child));
  static_cast<void>(::write(fifo, line, static_cast<size_t>(length)));
  ::close(fifo);
}

} // namespace

extern "C" pid_t waitpid(pid_t, int*, int) {
  errno = ECHILD;
  return -1;
}

extern "C" int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
  if (type == P_PID && !everyWait)
    tell(static_cast<pid_t>(id));
  if (everyWait) {
    errno = ECHILD;
    return -1;
  }
  return real<int (*)(idtype_t, id_t, siginfo_t*, int)>("waitid")(type, id, info, options);
}

extern "C" int kill(pid_t process, int signal) {
  if (signal == 0 && everyWait && process > 0)
    tell(process);
  return real<int (*)(pid_t, int)>("kill")(process, signal);
}

// A host without process descriptors; every other system call as it is.
extern "C" long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& argument : a)
    argument = va_arg(arguments, long);
  va_end(arguments);
  if (number == SYS_pidfd_open) {
    errno = ENOSYS;
    return -1;
  }
  using Syscall = long (*)(long, ...);
  static auto realSyscall = real<Syscall>("syscall");
  return realSyscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
