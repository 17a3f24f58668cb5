#pragma once

// The end of a child process of the test, told by the host as it happens.

#include <chrono>

namespace testing_support {

// Waits until the child `pid` has ended, and leaves its status to be taken;
// false when it still runs at the deadline.
bool waitUntilEnded(int pid, std::chrono::milliseconds timeout);

} // namespace testing_support
