#include "tests/support/read_hold.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

ReadHold::ReadHold(std::string fifo, std::uint64_t offset)
    : fifo_(std::move(fifo)), offset_(offset) {
  if (::mkfifo(fifo_.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the FIFO " + fifo_);
}

ReadHold::~ReadHold() {
  // A program that never reached the point does not open the FIFO: the
  // release does not wait for it.
  if (!released_) {
    int end = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    if (end >= 0) {
      static_cast<void>(::write(end, "x", 1));
      ::close(end);
    }
  }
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
  released_ = true;
  int end = ::open(fifo_.c_str(), O_WRONLY);
  if (end < 0)
    throw std::runtime_error("cannot open the FIFO " + fifo_);
  static_cast<void>(::write(end, "x", 1));
  ::close(end);
}

} // namespace testing_support
