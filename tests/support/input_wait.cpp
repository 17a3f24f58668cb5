/*
 * Hands the awaited_input library its byte count and FIFO path through the environment, then takes
 * one byte from that FIFO as the sign that the program waits.
 */
#include "tests/support/input_wait.h"

#include "tests/support/preload.h"

namespace testing_support {

InputWait::InputWait(const std::string& fifo, std::uint64_t given) : told_(fifo), given_(given) {}

EnvironmentChanges InputWait::environment() const {
  return {{"LD_PRELOAD", preloading("awaited_input")},
          {"INPUT_WAIT_AFTER", std::to_string(given_)},
          {"INPUT_WAIT_TOLD", told_.path()}};
}

bool InputWait::waitUntilWaiting(std::chrono::milliseconds timeout) {
  return told_.takeByte(timeout);
}

} // namespace testing_support
