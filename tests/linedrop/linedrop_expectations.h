#pragma once

// What linedrop shows at its ends: the fatal-error report, the progress
// marks as the console wraps them, and the statistics lines.

#include "tests/support/test_support.h"

#include <regex>
#include <string>
#include <string_view>

namespace linedrop_test {

// The report of `message` (UTF-8 in the test, code page 850 as shown) with
// its surrounding line ends; the address is written XXXX:XXXX.
inline std::string report(std::string_view message) {
  return "\r\n" + testing_support::cp850(message) +
         " in Zeile Keine Zeilennummer in Modul LINEDROP an Adresse XXXX:XXXX\r\n";
}

// `shown` with every report address in the form SSSS:OOOO (upper-case
// hexadecimal) replaced by XXXX:XXXX; an address of another form stays.
inline std::string withAddressesMasked(const std::string& shown) {
  static const std::regex kAddress(" an Adresse [0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_replace(shown, kAddress, " an Adresse XXXX:XXXX");
}

// Marks printed one by one right after "Start" on redirected output of 80
// columns: a line end before each mark that no longer fits.
inline std::string marksAfterStart(std::string_view marks) {
  std::string shown;
  int column = 5;
  for (char mark : marks) {
    if (column == 80) {
      shown += "\r\n";
      column = 0;
    }
    shown += mark;
    ++column;
  }
  return shown;
}

inline std::string statistics(long long lines, long long repeats, long long read, long long saved) {
  auto n = [](long long v) { return " " + std::to_string(v) + " "; };
  return testing_support::crlfLines({"Zeilen:" + n(lines), "Mehrfach:" + n(repeats),
                                     "Bytes gelesen:" + n(read), "Bytes gespart:" + n(saved),
                                     "Bytes ausgegeben:" + n(read - saved)});
}

// Lines "00000000" up to `count` - 1, each with CR LF: distinct lines of 10
// bytes each.
inline std::string numberedLines(int count, int repeatEach = 1) {
  std::string lines;
  lines.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(repeatEach) * 10);
  char line[16];
  for (int i = 0; i < count; ++i) {
    int value = i;
    for (int d = 7; d >= 0; --d, value /= 10)
      line[d] = static_cast<char>('0' + value % 10);
    line[8] = '\r';
    line[9] = '\n';
    for (int r = 0; r < repeatEach; ++r)
      lines.append(line, 10);
  }
  return lines;
}

} // namespace linedrop_test
