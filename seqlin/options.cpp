#include "options.h"

#include <limits>
#include <string_view>

namespace seqlin {

namespace {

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
  if (text.empty())
    return false;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    auto digit = static_cast<std::size_t>(c - '0');
    if (value > (kMax - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  if (value == 0 || value > (kMax >> shift))
    return false;
  bytes = value << shift;
  return true;
}

} // namespace

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument(argv[i]);
    if (argument.substr(0, 2) != "-m")
      throw UsageError{"Unbekannte Option: " + std::string(argument)};
    std::string_view value = argument.substr(2);
    if (value.empty()) {
      if (++i == argc)
        throw UsageError{"Option -m ohne Wert."};
      value = argv[i];
    }
    if (!parseBytes(value, options.memoryBudget))
      throw UsageError{"Ung\x81ltige Speichergr\x94\xE1"
                       "e: " +
                       std::string(value)};
  }
  return options;
}

std::string usageText() {
  return "Aufruf: seqlin [-m BYTES] <Eingabe >Ausgabe\r\n"
         "Sortiert die Zeilen der Eingabe nach ihren Bytes.\r\n"
         "  -m BYTES  Speicher f\x81r Zeilen (Vorgabe 512M; K, M, G erlaubt);\r\n"
         "            was nicht hineinpasst, wird \x81"
         "ber tempor\x84re Dateien\r\n"
         "            in TMPDIR (Vorgabe /tmp) sortiert.\r\n";
}

} // namespace seqlin
