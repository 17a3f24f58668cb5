#include "tests/support/read_hold.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

ReadHold::ReadHold(std::string fifo, std::uint64_t offset)
    : fifo_(std::move(fifo)), offset_(offset) {
  // Open for reading and writing, the FIFO has a writer from the start: the
  // program's open never waits, its read waits for the byte of release(),
  // and a byte written before the program gets there waits for it.
  if (::mkfifo(fifo_.c_str(), 0600) != 0 || (end_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC)) < 0)
    throw std::runtime_error("cannot make the FIFO " + fifo_);
}

ReadHold::~ReadHold() {
  ::close(end_);
}

EnvironmentChanges ReadHold::environment() const {
  return {{"LD_PRELOAD", programPath("held_read")},
          {"HELD_READ_AFTER", std::to_string(offset_)},
          {"HELD_READ_FIFO", fifo_}};
}

std::string ReadHold::shellAssignments() const {
  std::string words;
  for (const auto& [name, value] : environment())
    words += name + "='" + value.value_or("") + "' ";
  return words;
}

void ReadHold::release() {
  if (::write(end_, "x", 1) != 1)
    throw std::runtime_error("cannot write to the FIFO " + fifo_);
}

} // namespace testing_support
