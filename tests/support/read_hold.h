#pragma once

// A point in a file that a program reads, where the program waits until the
// test lets it go on: the program runs with the held_read library loaded
// (LD_PRELOAD), which waits on a FIFO of the test at that point.

#include "tests/support/test_support.h"

#include <cstdint>
#include <string>

namespace testing_support {

class ReadHold {
public:
  // Holds the first read of a regular file from `offset` on; the FIFO is
  // made as `fifo`.
  ReadHold(std::string fifo, std::uint64_t offset);
  ~ReadHold();
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

  // The variables that load the library and name the point, for the
  // environment of the program that is held.
  EnvironmentChanges environment() const;
  // The same as words to put before a command of a shell line.
  std::string shellAssignments() const;
  // Lets the program read on, now or once it reaches the point.
  void release();

private:
  std::string fifo_;
  std::uint64_t offset_;
  int end_ = -1;
};

} // namespace testing_support
