/*
 * Turns the command line into one Options value in a single pass from left to right. The host's
 * memory limits are read first, since they cap the thread count whether it comes from -t or from
 * the processors. A value that is not accepted leaves as an exception that carries the usage text.
 * Help and version return at once, without a look at later arguments, and the default budget is
 * worked out last, only when no -m came.
 */
#include "seqlin/options.h"

#include "common/host/machine.h"
#include "common/host/process.h"
#include "common/sort_budget.h"
#include "common/tool_frame.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace seqlin {

namespace {

// More threads than this would only cost memory.
constexpr unsigned kMaxThreads = 1024;

// What the program takes of the address space besides its budget and the
// stacks of its threads: its code and libraries, its main stack and heap.
constexpr std::uint64_t kProgramAddressSpace = std::uint64_t{24} << 20;

[[noreturn]] void usageFault(std::string line) {
  throw rt::usageError("seqlin: " + std::move(line), usageText());
}

[[noreturn]] void badBudget(std::string_view text, std::string_view from) {
  // The literal breaks off after \xE1 because a hex escape takes in every hex digit that follows,
  // and the e would be one.
  usageFault("Ung\x81ltige Speichergr\x94\xE1"
             "e" +
             std::string(from) + ": " + std::string(text));
}

std::size_t budgetOf(std::string_view text) {
  std::optional<std::size_t> bytes = rt::parseByteCount(text);
  if (!bytes)
    badBudget(text, "");
  // A budget that is too small is raised without a message; only text that gives no byte count is
  // a fault.
  return std::max(*bytes, kMemoryFloor);
}

// The default budget: SEQLIN_MEMORY, or else what the machine leaves.
std::size_t defaultBudget(const host::MemoryLimits& limits) {
  host::Result<std::size_t, std::string> budget = rt::defaultSortBudget(limits);
  if (!budget)
    badBudget(budget.error(), " in " + std::string(rt::kSortMemoryVariable));
  return *budget;
}

// The threads whose stacks fit, beside the program, into the half of the
// address space and of the data that the limits leave besides the budget.
unsigned threadsWithin(const host::MemoryLimits& limits) {
  std::uint64_t threads = kMaxThreads;
  // At least 1, since the division below must not meet a stack size of 0.
  std::uint64_t stack = std::max<std::size_t>(host::threadStackSize(), 1);
  for (std::uint64_t limit : {limits.addressSpace, limits.data}) {
    // A limit of 0 sets no bound here.
    if (limit == 0)
      continue;
    // Tested before subtracting, because the unsigned difference would wrap for a small limit.
    // With a limit of 1 GiB, 512 - 24 = 488 MiB are left, and stacks of 8 MiB give 1 + 61 = 62
    // threads; with no room left it is still 1.
    std::uint64_t room = limit / 2 > kProgramAddressSpace ? limit / 2 - kProgramAddressSpace : 0;
    threads = std::min(threads, 1 + room / stack);
  }
  return static_cast<unsigned>(threads);
}

// The value of a one-letter option: the rest of its argument, or else the
// next argument.
std::string_view optionValue(std::string_view argument, int argc, char** argv, int& i) {
  std::string_view value = argument.substr(2);
  if (!value.empty())
    return value;
  // Moves the caller's index on, so that its loop does not take the value for an argument of its
  // own: "-m64M" uses one argument, "-m 64M" two.
  if (++i == argc)
    usageFault("Option " + std::string(argument) + " ohne Wert.");
  return argv[i];
}

} // namespace

Options parseOptions(int argc, char** argv) {
  Options options;
  host::MemoryLimits limits = host::memoryLimits();
  unsigned mostThreads = threadsWithin(limits);
  options.threads = std::min({host::usableProcessors(), kMaxThreads, mostThreads});
  bool budgetGiven = false;
  bool operandsOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument(argv[i]);
    if (!operandsOnly && host::isHostHelpSwitch(argument)) {
      options.action = Options::Action::Help;
      return options;
    } else if (operandsOnly || argument == "-" || !argument.starts_with("-")) {
      options.inputs.emplace_back(argument);
    } else if (argument == "--") {
      // From here on even "-h" names a file.
      operandsOnly = true;
    } else if (argument == "-h" || argument == "--help") {
      options.action = Options::Action::Help;
      return options;
    } else if (argument == "--version") {
      options.action = Options::Action::Version;
      return options;
    } else if (argument.starts_with("-m")) {
      options.memoryBudget = budgetOf(optionValue(argument, argc, argv, i));
      budgetGiven = true;
    } else if (argument.starts_with("-t")) {
      std::string_view value = optionValue(argument, argc, argv, i);
      std::optional<std::size_t> threads = rt::parseDecimal(value, kMaxThreads);
      if (!threads || *threads == 0)
        usageFault("Ung\x81ltige Anzahl der Threads: " + std::string(value));
      // More threads than the limits allow are cut down, not refused: -t 100 becomes 62 where 62
      // fit.
      options.threads = std::min(static_cast<unsigned>(*threads), mostThreads);
    } else {
      usageFault("Unbekannte Option: " + std::string(argument));
    }
  }
  // With -m given the default is not worked out, so a bad SEQLIN_MEMORY is no fault then.
  if (!budgetGiven)
    options.memoryBudget = defaultBudget(limits);
  return options;
}

std::string usageText() {
  return "Aufruf: seqlin [-m BYTES] [-t N] [DATEI...]\r\n"
         "       seqlin -h | --help | --version\r\n"
         "Sortiert die Zeilen der Dateien (ohne Datei und f\x81r -: der\r\n"
         "Standardeingabe) nach ihren Bytes auf die Standardausgabe.\r\n"
         "  -m BYTES    Arbeitsspeicher des Programms (K, M, G erlaubt; mindestens " +
         std::to_string(kMemoryFloor >> 20) +
         "M).\r\n"
         "              Vorgabe: SEQLIN_MEMORY, sonst das Kleinste aus einem Viertel\r\n"
         "              des physischen Speichers, der halben Grenze f\x81r Adressraum\r\n"
         "              und Daten und dem halben memory.max der Kontrollgruppe.\r\n"
         "              Was nicht hineinpasst, wird \x81"
         "ber tempor\x84re Dateien in\r\n"
         "              TMPDIR (Vorgabe /tmp) sortiert.\r\n"
         "  -t N        Anzahl der Threads, 1 bis 1024 (Vorgabe: die Prozessoren,\r\n"
         "              die das Programm nutzen darf).\r\n"
         "  -h, --help  Zeigt diese Hilfe.\r\n"
         "  --version   Zeigt Version und Hinweis des Programms.\r\n";
}

std::string versionText() {
  return "seqlin 1.0\r\n"
         "(C) Das logsan-Projekt\r\n";
}

} // namespace seqlin
