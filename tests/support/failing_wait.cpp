// Loaded into a program before its own libraries: every wait of that
// program for a child fails at once, as a host that reports no status
// would. The programs that it starts are not affected.

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>

extern "C" pid_t waitpid(pid_t, int*, int) {
  errno = ECHILD;
  return -1;
}

namespace {

// The programs that the program starts get an environment without this
// library.
[[gnu::constructor]] void keepToThisProgram() {
  ::unsetenv("LD_PRELOAD");
}

} // namespace
