#pragma once

// The command line of seqlin. The system runs it without options; -m sets
// the memory budget and -t the number of threads, --help and --version
// show what the program is.

#include <cstddef>
#include <string>

namespace seqlin {

struct [[nodiscard]] Options {
  enum class Action { Sort, Help, Version };
  Action action = Action::Sort;
  // Bytes the whole process may take; input beyond what fits goes through
  // temporary files.
  std::size_t memoryBudget = 0;
  unsigned threads = 1;
};

// A command line that seqlin does not accept; the message names the fault.
struct UsageError {
  std::string message;
};

// The options of the command line, with the machine's defaults for what
// it leaves out: a quarter of the physical memory as the budget (512 MiB
// when the host does not say), and as many threads as the process has
// processors.
Options parseOptions(int argc, char** argv);

// The lines that explain the command line, in code page 850, each ending
// with CR LF.
std::string usageText();

// The program's name, version and notice, each line ending with CR LF.
std::string versionText();

} // namespace seqlin
