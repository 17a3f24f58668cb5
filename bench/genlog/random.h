#pragma once

// The random numbers of the generator: splitmix64, so that the same seed
// gives the same log on every host.

#include <cstdint>

namespace genlog {

class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, bound) for bound below 2^32, by multiply and shift.
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
  }
  std::uint32_t between(std::uint32_t low, std::uint32_t high) {
    return low + below(high - low + 1);
  }
  // True with probability numerator / 256.
  bool chance(std::uint32_t numerator) { return (next() & 0xFF) < numerator; }

private:
  std::uint64_t state_;
};

} // namespace genlog
