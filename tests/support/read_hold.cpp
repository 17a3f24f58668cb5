/*
 * Hands the held_read library an offset and two FIFO paths through the environment; a byte from
 * reached_ reports the hold, and a byte into go_ ends it.
 */
#include "tests/support/read_hold.h"

#include "tests/support/preload.h"

namespace testing_support {

ReadHold::ReadHold(const std::string& fifo, std::uint64_t offset)
    : go_(fifo), reached_(fifo + ".reached"), offset_(offset) {}

EnvironmentChanges ReadHold::environment() const {
  return {{"LD_PRELOAD", preloading("held_read")},
          {"HELD_READ_AFTER", std::to_string(offset_)},
          {"HELD_READ_FIFO", go_.path()},
          {"HELD_READ_REACHED", reached_.path()}};
}

std::string ReadHold::shellAssignments() const {
  std::string words;
  // Each word ends in a space, so a command can follow directly: HELD_READ_AFTER='100' and so on.
  for (const auto& [name, value] : environment())
    words += name + "='" + value.value_or("") + "' ";
  return words;
}

bool ReadHold::waitUntilHeld(std::chrono::milliseconds timeout) {
  return reached_.takeByte(timeout);
}

void ReadHold::release() {
  go_.write("x");
}

} // namespace testing_support
