#pragma once

// The point where a program has read all the input it was given on a pipe
// and waits for more: the program runs with the awaited_input library loaded
// (LD_PRELOAD), which tells the test through a FIFO when it gets there.

#include "tests/support/open_fifo.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace testing_support {

class InputWait {
public:
  // The point after `given` bytes of standard input; the FIFO is made as
  // `fifo`.
  InputWait(const std::string& fifo, std::uint64_t given);

  // The variables that load the library and name the point, for the
  // environment of the program.
  EnvironmentChanges environment() const;
  // Waits until the program waits for more input; false when it did not
  // get there by the deadline.
  bool waitUntilWaiting(std::chrono::milliseconds timeout);

private:
  OpenFifo told_;
  std::uint64_t given_;
};

} // namespace testing_support
