// The second stage of linedrop: every line of the work file that is not a
// repetition of the line before it goes to LINEDROP.out, with one progress
// mark per line and five statistics lines.

#include "linedrop/line_copy.h"
#include "linedrop/linedrop.h"

#include "common/channels.h"
#include "common/console.h"
#include "common/number_text.h"
#include "common/program.h"
#include "common/work_files.h"

#include <optional>
#include <utility>

namespace linedrop {

void filterWorkFile() {
  using rt::Counter;
  using rt::kConsole;
  constexpr int kInput = 1;
  constexpr int kOutput = 3;
  constexpr Counter kLineEnd = 2; // CR LF, whatever end the line had
  // Lines filtered between two looks at a break request.
  constexpr Counter kLinesPerBreakCheck = 4096;

  rt::closeChannels({kInput});
  rt::checkBreak();
  rt::openChannel("I", kInput, rt::kStagingCopy);
  rt::checkBreak();
  rt::openChannel("O", kOutput, "LINEDROP.out");
  // The output is at most about as long as the work file.
  rt::expectOutput(kOutput, rt::fileLength(kInput));
  rt::checkBreak();

  Counter lines = 0;
  Counter repeats = 0;
  Counter bytesRead = 1;
  Counter bytesSaved = 0;
  rt::printText(kConsole, "Start", false);
  rt::Console& console = rt::console();
  // The line before is always the line written last, since a repetition
  // is not written: its copy in the output block, or in `longLine` when it
  // was too long for the block.
  rt::LineWriter output(kOutput);
  std::string_view previous;
  LineCopy longLine;
  auto write = [&](std::string_view line) {
    if (std::optional<std::string_view> copy = output.printLine(line)) {
      previous = *copy;
    } else {
      longLine.assign(line);
      previous = longLine.view();
    }
  };
  // The first line is read whether or not there is one, and written
  // whatever it holds; its mark comes before its write.
  rt::checkBreak();
  std::string_view first = rt::readLine(kInput);
  ++lines;
  bytesRead += static_cast<Counter>(first.size()) + kLineEnd;
  console.mark('.');
  write(first);
  // Every later line, until the work file is at its end.
  static_cast<void>(rt::forEachLine(kInput, [&](std::string_view current) {
    if (lines % kLinesPerBreakCheck == 0)
      rt::checkBreak();
    ++lines;
    auto length = static_cast<Counter>(current.size());
    bytesRead += length + kLineEnd;
    if (current != previous) {
      write(current);
      console.mark('.');
    } else {
      ++repeats;
      console.mark('*');
      bytesSaved += length + kLineEnd;
    }
    return true;
  }));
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
