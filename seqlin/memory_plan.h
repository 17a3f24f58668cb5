#pragma once

// How one sort shares its memory budget out. Besides the lines it holds at
// once, the process takes memory of its own (its code, the threads'
// stacks, its tables), the buffer that it reads input into, and either the
// buffers of the run files that it merges or the text that it makes ahead
// of the output. For a budget at or above kMemoryFloor the plan keeps the
// whole process within the budget.

#include <cstddef>

namespace seqlin {

struct MemoryPlan {
  std::size_t inputBlock;   // read from a stream at once
  std::size_t outputBuffer; // gathers output lines
  std::size_t runBuffer;    // for each run being written or read
  std::size_t madeAhead;    // text made ahead of the output, at least
  std::size_t lines;        // the lines held at once, their records included
};

MemoryPlan planMemory(std::size_t budget, unsigned threads);

} // namespace seqlin
