// The time-stamp order check of one log file.

#include "logsan/logsan.h"
#include "logsan/report_file.h"
#include "logsan/stamp.h"

#include "common/channels.h"
#include "common/program.h"

namespace logsan {

namespace {
constexpr int kLogFileChannel = 1;
// Lines checked between two looks at a break request.
constexpr rt::Counter kLinesPerBreakCheck = 4096;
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
  // The loop over the lines calls nothing: it stops at a regression and
  // at every so many lines, and the line is dealt with here.
  std::string_view stopped;
  Stamp stamp;
  auto take = [&](std::string_view text) {
    ++line;
    Stamp current(text);
    if (current < previous || line % kLinesPerBreakCheck == 0) [[unlikely]] {
      stopped = text;
      stamp = current;
      return false;
    }
    previous = current;
    return true;
  };
  rt::checkBreak();
  while (rt::forEachLine(kLogFileChannel, take)) {
    if (stamp < previous) {
      ++regressions;
      rt::printText(kConsole, "", true);
      shown.assign(stopped.substr(0, kStampLength));
      shown += " < ";
      previous.appendTo(shown);
      rt::printText(kConsole, shown, true);
      report.add(line, stopped);
    }
    previous = stamp;
    rt::checkBreak();
  }
  rt::checkBreak();
  report.close();
  rt::closeChannels({kLogFileChannel});
  return regressions;
}

} // namespace logsan
