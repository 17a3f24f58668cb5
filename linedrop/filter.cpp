// The second stage of linedrop: every line of the work file that is not a
// repetition of the line before it goes to LINEDROP.out, with one progress
// mark per line and five statistics lines.

#include "linedrop.h"

#include "channels.h"
#include "console.h"
#include "number_text.h"
#include "program.h"

#include <utility>

namespace linedrop {

void filterWorkFile() {
  using rt::Counter;
  using rt::kConsole;
  constexpr int kInput = 1;
  constexpr int kOutput = 3;
  constexpr Counter kLineEnd = 2; // CR LF, whatever end the line had

  rt::closeChannels({kInput});
  rt::checkBreak();
  rt::openChannel("I", kInput, "LINEDROP.inp");
  rt::checkBreak();
  rt::openChannel("O", kOutput, "LINEDROP.out");
  rt::checkBreak();

  std::string previous;
  Counter lines = 0;
  Counter repeats = 0;
  Counter bytesRead = 1;
  Counter bytesSaved = 0;
  rt::printText(kConsole, "Start", false);
  rt::Console& console = rt::console();
  do {
    rt::checkBreak();
    std::string_view current = rt::readLine(kInput);
    ++lines;
    auto length = static_cast<Counter>(current.size());
    bytesRead += length + kLineEnd;
    if (lines > 1) {
      if (rt::compareText(current, previous) != 0) {
        rt::printText(kOutput, current, true);
        console.mark('.');
      } else {
        ++repeats;
        console.mark('*');
        bytesSaved += length + kLineEnd;
      }
    } else {
      // The first line is written whatever it holds.
      console.mark('.');
      rt::printText(kOutput, current, true);
    }
    previous.assign(current);
  } while (!rt::isAtEnd(kInput));
  rt::checkBreak();

  rt::printText(kConsole, "", true);
  rt::checkBreak();
  const std::pair<std::string_view, Counter> statistics[] = {
      {"Zeilen:", lines},
      {"Mehrfach:", repeats},
      {"Bytes gelesen:", bytesRead},
      {"Bytes gespart:", bytesSaved},
      {"Bytes ausgegeben:", bytesRead - bytesSaved},
  };
  for (const auto& [label, value] : statistics) {
    rt::printText(kConsole, label, false);
    rt::printNumber(kConsole, value, true);
    rt::checkBreak();
  }
  rt::closeAllChannels();
  rt::endProgram();
}

} // namespace linedrop
