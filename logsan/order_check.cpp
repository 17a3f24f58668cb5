// The time-stamp order check of one log file.

#include "logsan.h"

#include "channels.h"
#include "program.h"

namespace logsan {

namespace {
constexpr int kLogFileChannel = 1;
constexpr int kErrorChannel = 6;
constexpr std::size_t kStampLength = 19;
constexpr const char* kErrorFile = "logsan.err";
} // namespace

rt::Counter checkOrder(const std::string& name) {
  using rt::kConsole;
  std::string previous;
  rt::openChannel("I", kLogFileChannel, name);
  rt::printText(kConsole, name + " ", false);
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
      rt::printText(kConsole, std::string(stamp) + " < " + previous, true);
      rt::openChannel("A", kErrorChannel, kErrorFile);
      rt::printText(kErrorChannel, "Datei: " + name, true);
      rt::printText(kErrorChannel,
                    "Zeile " + rt::digitsForm(line) + " ist im Datum kleiner als der Vorg\x84nger.",
                    true);
      rt::printText(kErrorChannel, "Zeile: ", false);
      rt::printText(kErrorChannel, text, true);
      rt::closeChannels({kErrorChannel});
    }
    previous.assign(stamp);
  }
  rt::closeChannels({kLogFileChannel});
  return regressions;
}

} // namespace logsan
