#include "seqlin/memory_plan.h"

#include "seqlin/merge.h"

#include <algorithm>

namespace seqlin {

namespace {

constexpr std::size_t kKiB = std::size_t{1} << 10;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// What the process takes before it holds any line, measured as the peak of
// a sort of a few lines: the program and its libraries, and for each
// thread its stack and the tables of its own.
constexpr std::size_t kProgramMemory = 4 * kMiB;
constexpr std::size_t kThreadMemory = 16 * kKiB;

} // namespace

MemoryPlan planMemory(std::size_t budget, unsigned threads) {
  MemoryPlan plan{};
  plan.inputBlock = std::clamp(budget / 32, 256 * kKiB, kMiB);
  plan.outputBuffer = 256 * kKiB;
  plan.runBuffer = std::clamp(budget / 512, 16 * kKiB, 256 * kKiB);
  plan.madeAhead = std::clamp(budget / 16, kMiB, 16 * kMiB);
  // The input block brings its bit map, an eighth of its size. Runs are
  // merged, or text is made ahead, beside the lines.
  std::size_t merging = (kMergeWidth + 1) * plan.runBuffer;
  std::size_t fixed = kProgramMemory + threads * kThreadMemory + plan.inputBlock / 8 * 9 +
                      plan.outputBuffer + std::max(merging, plan.madeAhead);
  // A budget below the floor still gives the lines a part of it, so that
  // it makes fewer, larger runs, not one run per line.
  plan.lines = budget > fixed ? std::max(budget - fixed, budget / 4) : budget / 4;
  return plan;
}

} // namespace seqlin
