// Loaded into a program before its own libraries: every wait of that
// program for a child's status fails at once, as a host that reports no
// status would, and the host has no process descriptors. With
// FAILING_WAIT_EVERY set, also the wait that would leave the status in
// place fails, so that only the state of the process tells its end. The
// programs that it starts are not affected.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

bool everyWait = false;

// The programs that the program starts get an environment without this
// library.
[[gnu::constructor]] void keepToThisProgram() {
  everyWait = std::getenv("FAILING_WAIT_EVERY") != nullptr;
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("FAILING_WAIT_EVERY");
}

} // namespace

extern "C" pid_t waitpid(pid_t, int*, int) {
  errno = ECHILD;
  return -1;
}

extern "C" int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
  if (everyWait) {
    errno = ECHILD;
    return -1;
  }
  using Waitid = int (*)(idtype_t, id_t, siginfo_t*, int);
  static auto real = reinterpret_cast<Waitid>(::dlsym(RTLD_NEXT, "waitid"));
  return real(type, id, info, options);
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
  static auto real = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
