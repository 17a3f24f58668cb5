#pragma once

// What a repair checks of the files it passes on: the lines a file holds,
// as an order-independent fingerprint, and whether one file is another with
// its adjacent repetitions removed. Files are read by the tools' line rules
// without a length limit.

#include "host/file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace logsan {

struct Census {
  std::uint64_t lines = 0;
  // The sum of a 64-bit hash of each line: equal for the same lines in any
  // order.
  std::uint64_t fingerprint = 0;
  // True when every line is at least the line before it in byte order.
  bool sorted = true;
  bool operator==(const Census& other) const {
    return lines == other.lines && fingerprint == other.fingerprint;
  }
};

std::uint64_t lineHash(std::string_view line);

// False when the file cannot be opened or read.
bool takeCensus(const std::string& path, Census& census);

// True when `filtered` holds exactly the lines of `sorted` less every line
// that repeats the line before it, each ending in CR LF.
bool isWithoutRepeats(const std::string& sorted, const std::string& filtered);

// True when both files hold the same bytes.
bool sameContent(const std::string& a, const std::string& b);

} // namespace logsan
