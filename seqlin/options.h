#pragma once

// The command line of seqlin. The system runs it without options; -m sets
// the memory budget, mostly so that tests can force the external merge.

#include <cstddef>
#include <string>

namespace seqlin {

// Bytes of lines held in memory at once, their bookkeeping included.
constexpr std::size_t kDefaultMemoryBudget = std::size_t{512} << 20;

struct Options {
  std::size_t memoryBudget = kDefaultMemoryBudget;
};

// A command line that seqlin does not accept; the message names the fault.
struct UsageError {
  std::string message;
};

Options parseOptions(int argc, char** argv);

// The lines that explain the command line, in code page 850, each ending
// with CR LF.
std::string usageText();

} // namespace seqlin
