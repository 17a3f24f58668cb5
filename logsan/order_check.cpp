// The time-stamp order check of one log file.

#include "logsan/logsan.h"
#include "logsan/report_file.h"
#include "logsan/stamp.h"

#include "common/channels.h"
#include "common/file_name.h"
#include "common/host/file.h"
#include "common/host/path.h"
#include "common/program.h"
#include "common/tool_frame.h"

namespace logsan {

namespace {
constexpr int kLogFileChannel = 1;
// Lines checked between two looks at a break request.
constexpr rt::Counter kLinesPerBreakCheck = 4096;

// True when the file holds the bytes CR LF anywhere.
bool holdsLineEnd(const std::string& name) {
  host::FileHandle file;
  if (host::openExisting(rt::hostFileName(name), host::Access::Read, file) != host::HostError::None)
    return true; // the check read it; nothing to tell
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block(kBlock + 1, '\0');
  char last = 0;
  for (;;) {
    std::size_t got = 0;
    if (host::readSome(file.native(), {block.data() + 1, kBlock}, got) != host::HostError::None)
      return true;
    if (got == 0)
      return false;
    block[0] = last;
    if (std::string_view(block.data(), got + 1).find("\r\n") != std::string_view::npos)
      return true;
    last = block[got];
  }
}

} // namespace

CheckResult checkOrder(const std::string& name) {
  using rt::kConsole;
  Stamp previous;
  std::string shown; // the console line of a regression, reused
  rt::openChannel("I", kLogFileChannel, name);
  rt::printText(kConsole, host::nameInTextCodePage(name) + " ", false);
  ReportFile report(name);
  rt::Counter line = 0;
  rt::Counter regressions = 0;
  // The loop over the lines calls nothing: it stops at a regression and
  // at every so many lines, and the line is dealt with here.
  std::string_view stopped;
  Stamp stamp;
  // Whether any line held neither CR nor LF, and any held an LF.
  bool plainLines = false;
  bool lineFeeds = false;
  auto take = [&](std::string_view text, bool plain) {
    ++line;
    plainLines |= plain;
    if (!plain) [[unlikely]]
      lineFeeds |= text.find('\n') != std::string_view::npos;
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
  // Only a file that held no plain line can be one whose lines end in LF.
  CheckResult result{regressions, lineFeeds && !plainLines && !holdsLineEnd(name),
                     report.withheld()};
  if (result.lineFeedEnds)
    rt::reportToolLine("logsan: " + name + ": Zeilenenden LF statt CR LF, als eine Zeile gelesen");
  return result;
}

} // namespace logsan
