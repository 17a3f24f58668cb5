#pragma once

// One line of the synthetic log: a 19-byte stamp "YYYY-MM-DD HH:MM:SS",
// then " host service[pid]: LEVEL text" with numbers, then CR LF.

#include "bench/genlog/random.h"

#include <cstddef>
#include <cstdint>

namespace genlog {

constexpr std::size_t kStampLength = 19;
// No line that the templates make comes near this.
constexpr std::size_t kMaxLine = 512;

// Writes new lines on a clock that starts somewhere in 2023, the same
// place for the same random numbers.
class LineMaker {
public:
  explicit LineMaker(Random& rng);

  // Writes one line at `at`, which has kMaxLine bytes free, and returns its
  // size. Busy logs write several lines per second: the clock moves on for
  // about two lines in five, now and then by more than a second. A clock
  // that steps back is set back by up to an hour first, so the line's stamp
  // is smaller than the one before.
  enum class Clock { Ahead, StepsBack };
  std::size_t write(char* at, Clock clock);

private:
  Random& rng_;
  std::int64_t clock_;
  std::int64_t shownClock_ = -1;
  char stamp_[kStampLength];
};

} // namespace genlog
