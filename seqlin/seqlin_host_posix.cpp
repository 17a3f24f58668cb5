// Host services of seqlin for POSIX hosts. Only generic POSIX code lives here.

#include "input_wait.h"

#include "host/signals.h"

#include <cerrno>
#include <poll.h>

namespace seqlin {

namespace {
// A break that arrives just before poll starts is seen after this long.
constexpr int kBreakLatencyMs = 100;
} // namespace

bool waitForInput(int handle) {
  pollfd input{handle, POLLIN, 0};
  for (;;) {
    if (host::breakRequested())
      return false;
    int ready = ::poll(&input, 1, kBreakLatencyMs);
    if (ready > 0 || (ready < 0 && errno != EINTR))
      return true;
  }
}

} // namespace seqlin
