// The time-stamp order check of one log file.

#include "logsan/logsan.h"
#include "logsan/report_file.h"
#include "logsan/stamp.h"

#include "common/channels.h"
#include "common/program.h"

namespace logsan {

namespace {
constexpr int kLogFileChannel = 1;
} // namespace

rt::Counter checkOrder(const std::string& name) {
  using rt::kConsole;
  Stamp previous;
  std::string shown; // the console line of a regression, reused
  rt::openChannel("I", kLogFileChannel, name);
  rt::printText(kConsole, name + " ", false);
  ReportFile report(name);
  rt::Counter line = 0;
  rt::Counter regressions = 0;
  rt::forEachLine(kLogFileChannel, [&](std::string_view text) {
    rt::checkBreak();
    ++line;
    std::string_view stamp = stampOf(text);
    if (!previous.empty() && rt::compareText(stamp, previous.view()) < 0) {
      ++regressions;
      rt::printText(kConsole, "", true);
      shown.assign(stamp);
      shown += " < ";
      shown += previous.view();
      rt::printText(kConsole, shown, true);
      report.add(line, text);
    }
    previous.assign(stamp);
    return true;
  });
  report.close();
  rt::closeChannels({kLogFileChannel});
  return regressions;
}

} // namespace logsan
