#pragma once

// Where sorted lines go: the program's output or a run file.

#include <string_view>

namespace seqlin {

class LineSink {
public:
  virtual ~LineSink() = default;
  virtual void put(std::string_view line) = 0;
};

} // namespace seqlin
