/*
 * Waits for a process by polling a descriptor for it, which does not reap it, so its status is
 * still there for waitpid.
 */
#include "tests/support/process_end.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <string>

namespace testing_support {

bool waitUntilEnded(int pid, std::chrono::milliseconds timeout) {
  // The process's descriptor becomes readable when it ends.
  int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (watch < 0)
    throw std::runtime_error("cannot watch the process " + std::to_string(pid));
  auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd ended{watch, POLLIN, 0};
  int ready = 0;
  do {
    // Worked out anew after each interruption, so signals do not lengthen the wait; a negative
    // value would make poll wait without end.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    ready = ::poll(&ended, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
  } while (ready < 0 && errno == EINTR);
  ::close(watch);
  return ready > 0;
}

} // namespace testing_support
