#pragma once

// The command line of seqlin: seqlin [-m BYTES] [-t N] [FILE...]. The
// system runs it without options on its standard input; -m sets the memory
// budget and -t the number of threads, -h, --help and --version show what
// the program is.

#include "common/sort_budget.h"

#include <cstddef>
#include <string>
#include <vector>

namespace seqlin {

struct [[nodiscard]] Options {
  enum class Action { Sort, Help, Version };
  Action action = Action::Sort;
  // Bytes the whole process may take; input beyond what fits goes through
  // temporary files.
  std::size_t memoryBudget = 0;
  unsigned threads = 1;
  // The files to sort together, in order; "-" is standard input, and so is
  // an empty list.
  std::vector<std::string> inputs;
};

// The smallest budget, which a smaller one is raised to.
inline constexpr std::size_t kMemoryFloor = rt::kSortMemoryFloor;

// The options of the command line, with the defaults for what it leaves
// out: the budget that the environment variable SEQLIN_MEMORY gives, or
// else the smallest of a quarter of the physical memory (512 MiB when the
// host does not say), half the limits on the address space and the data of
// the process, and half the limit of its control group; and as many
// threads as the process has processors. A command line that seqlin does
// not accept throws the usage error (rt::usageError).
Options parseOptions(int argc, char** argv);

// The lines that explain the command line, in code page 850, each ending
// with CR LF.
std::string usageText();

// The program's name, version and notice, each line ending with CR LF.
std::string versionText();

} // namespace seqlin
