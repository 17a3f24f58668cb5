// The time-stamp order check of one log file.

#include "logsan.h"
#include "report_file.h"

#include "channels.h"
#include "program.h"

namespace logsan {

namespace {
constexpr int kLogFileChannel = 1;
constexpr std::size_t kStampLength = 19;
} // namespace

rt::Counter checkOrder(const std::string& name) {
  using rt::kConsole;
  std::string previous;
  std::string shown; // the console line of a regression, reused
  rt::openChannel("I", kLogFileChannel, name);
  rt::printText(kConsole, name + " ", false);
  ReportFile report(name);
  rt::Counter line = 0;
  rt::Counter regressions = 0;
  while (!rt::isAtEnd(kLogFileChannel)) {
    rt::checkBreak();
    ++line;
    std::string_view text = rt::readLine(kLogFileChannel);
    std::string_view stamp = text.substr(0, kStampLength);
    if (!previous.empty() && rt::compareText(stamp, previous) < 0) {
      ++regressions;
      rt::printText(kConsole, "", true);
      shown.assign(stamp);
      shown += " < ";
      shown += previous;
      rt::printText(kConsole, shown, true);
      report.add(line, text);
    }
    previous.assign(stamp);
  }
  report.close();
  rt::closeChannels({kLogFileChannel});
  return regressions;
}

} // namespace logsan
