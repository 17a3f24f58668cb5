#include "seqlin/options.h"

#include "common/host/machine.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace seqlin {

namespace {

// Used when the host does not say how much memory the machine has.
constexpr std::size_t kFallbackMemoryBudget = std::size_t{512} << 20;
// More threads than this would only cost memory.
constexpr unsigned kMaxThreads = 1024;

// A decimal number without sign; overflow of `max` and any other text give
// false.
bool parseCount(std::string_view text, std::size_t max, std::size_t& value) {
  if (text.empty())
    return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    auto digit = static_cast<std::size_t>(c - '0');
    if (value > (max - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  return true;
}

// A decimal number of bytes, optionally followed by K, M or G (powers of
// 1024). Zero, overflow and any other text give false.
bool parseBytes(std::string_view text, std::size_t& bytes) {
  unsigned shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
    case 'K':
    case 'k':
      shift = 10;
      break;
    case 'M':
    case 'm':
      shift = 20;
      break;
    case 'G':
    case 'g':
      shift = 30;
      break;
    default:
      break;
    }
    if (shift != 0)
      text.remove_suffix(1);
  }
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  std::size_t value = 0;
  if (!parseCount(text, kMax >> shift, value) || value == 0)
    return false;
  bytes = value << shift;
  return true;
}

std::size_t defaultMemoryBudget() {
  std::uint64_t memory = host::physicalMemory();
  if (memory == 0)
    return kFallbackMemoryBudget;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(memory / 4, std::numeric_limits<std::size_t>::max()));
}

// The value of a one-letter option: the rest of its argument, or else the
// next argument.
std::string_view optionValue(std::string_view argument, int argc, char** argv, int& i) {
  std::string_view value = argument.substr(2);
  if (!value.empty())
    return value;
  if (++i == argc)
    throw UsageError{"Option " + std::string(argument) + " ohne Wert."};
  return argv[i];
}

} // namespace

Options parseOptions(int argc, char** argv) {
  Options options;
  options.memoryBudget = defaultMemoryBudget();
  options.threads = std::min(host::usableProcessors(), kMaxThreads);
  for (int i = 1; i < argc; ++i) {
    std::string_view argument(argv[i]);
    if (argument == "--help") {
      options.action = Options::Action::Help;
    } else if (argument == "--version") {
      options.action = Options::Action::Version;
    } else if (argument.starts_with("-m")) {
      std::string_view value = optionValue(argument, argc, argv, i);
      if (!parseBytes(value, options.memoryBudget))
        throw UsageError{"Ung\x81ltige Speichergr\x94\xE1"
                         "e: " +
                         std::string(value)};
    } else if (argument.starts_with("-t")) {
      std::string_view value = optionValue(argument, argc, argv, i);
      std::size_t threads = 0;
      if (!parseCount(value, kMaxThreads, threads) || threads == 0)
        throw UsageError{"Ung\x81ltige Anzahl der Threads: " + std::string(value)};
      options.threads = static_cast<unsigned>(threads);
    } else {
      throw UsageError{"Unbekannte Option: " + std::string(argument)};
    }
  }
  return options;
}

std::string usageText() {
  return "Aufruf: seqlin [-m BYTES] [-t N] <Eingabe >Ausgabe\r\n"
         "       seqlin --help | --version\r\n"
         "Sortiert die Zeilen der Eingabe nach ihren Bytes.\r\n"
         "  -m BYTES   Arbeitsspeicher des Programms (K, M, G erlaubt; Vorgabe:\r\n"
         "             ein Viertel des physischen Speichers); was nicht\r\n"
         "             hineinpasst, wird \x81"
         "ber tempor\x84re Dateien in TMPDIR\r\n"
         "             (Vorgabe /tmp) sortiert.\r\n"
         "  -t N       Anzahl der Threads, 1 bis 1024 (Vorgabe: die Prozessoren,\r\n"
         "             die das Programm nutzen darf).\r\n"
         "  --help     Zeigt diese Hilfe.\r\n"
         "  --version  Zeigt Version und Hinweis des Programms.\r\n";
}

std::string versionText() {
  return "seqlin 1.0\r\n"
         "(C) Das logsan-Projekt\r\n";
}

} // namespace seqlin
