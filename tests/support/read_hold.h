#pragma once

// A point in a file that a program reads, where the program waits until the
// test lets it go on: the program runs with the held_read library loaded
// (LD_PRELOAD), which tells the test through one FIFO when the program is
// there and waits on another until the test lets it go.

#include "tests/support/open_fifo.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace testing_support {

class ReadHold {
public:
  // Holds the first read of a regular file from `offset` on; the FIFOs are
  // made as `fifo` and beside it.
  ReadHold(const std::string& fifo, std::uint64_t offset);

  // The variables that load the library and name the point, for the
  // environment of the program that is held.
  EnvironmentChanges environment() const;
  // The same as words to put before a command of a shell line.
  std::string shellAssignments() const;
  // Waits until the program is held at the point; false when it did not
  // get there by the deadline.
  bool waitUntilHeld(std::chrono::milliseconds timeout);
  // Lets the program read on, now or once it reaches the point.
  void release();

private:
  OpenFifo go_;
  OpenFifo reached_;
  std::uint64_t offset_;
};

} // namespace testing_support
