#pragma once

// Regressions found ahead of their showing, in the order found: their line
// numbers, the stamps before them and their texts, the texts one after
// another in one block, so that holding many costs no allocation each.

#include "logsan/stamp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace logsan {

class Findings {
public:
  struct Regression {
    std::uint64_t line; // counted from the first line of its part, 1
    Stamp previous;     // the stamp of the line before
    std::uint32_t at;   // where its text lies
    std::uint32_t size;
  };

  void add(std::uint64_t line, const Stamp& previous, std::string_view text) {
    regressions_.push_back({line, previous, static_cast<std::uint32_t>(texts_.size()),
                            static_cast<std::uint32_t>(text.size())});
    texts_ += text;
  }

  bool empty() const { return regressions_.empty(); }
  const std::vector<Regression>& regressions() const { return regressions_; }
  std::string_view text(const Regression& regression) const {
    return std::string_view(texts_).substr(regression.at, regression.size);
  }
  // The memory they take.
  std::size_t bytes() const {
    return regressions_.capacity() * sizeof(Regression) + texts_.capacity();
  }

private:
  std::vector<Regression> regressions_;
  std::string texts_;
};

} // namespace logsan
