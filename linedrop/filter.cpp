// The second stage of linedrop: every line of the work file that is not a
// repetition of the line before it goes to LINEDROP.out, with one progress
// mark per line and five statistics lines.

#include "linedrop/linedrop.h"

#include "common/byte_buffer.h"
#include "common/channels.h"
#include "common/console.h"
#include "common/line_feed_ends.h"
#include "common/number_text.h"
#include "common/program.h"
#include "common/progress_line.h"
#include "common/tool_frame.h"
#include "common/work_files.h"

#include <optional>
#include <utility>

namespace linedrop {

namespace {

using rt::Counter;
using rt::kConsole;

constexpr int kInput = 1;
constexpr int kOutput = 3;
constexpr Counter kLineEnd = 2; // CR LF, whatever end the line had
// Lines filtered between two looks at a break request.
constexpr Counter kLinesPerBreakCheck = 4096;

struct Statistics {
  Counter lines = 0;
  Counter repeats = 0;
  Counter bytesRead = 1;
  Counter bytesSaved = 0;
  bool lineFeedEnds = false; // the work file's lines end in LF alone
};

// The work file on channel 1 anew, and the output on channel 3.
void openWorkFiles(const rt::WorkFile& staged, rt::WorkFile filtered) {
  rt::closeChannels({kInput});
  rt::checkBreak();
  rt::openWorkFileForInput(kInput, staged);
  rt::checkBreak();
  rt::openChannelOn("O", kOutput, rt::kFilteredFile, std::move(filtered.file));
  // The output is at most about as long as the work file.
  rt::expectOutput(kOutput, rt::fileLength(kInput));
}

// Every line that is not a repetition of the one before it goes to the
// output; each line gets its mark behind "Start".
Statistics filterLines() {
  Statistics counted;
  rt::printText(kConsole, "Start", rt::LineEnd::No);
  rt::Console& console = rt::console();
  // The marks are the progress on a screen; with standard output
  // redirected, a terminal on standard error shows how far the filter is.
  std::optional<rt::ProgressLine> progress;
  if (!console.isScreen() && rt::standardErrorIsTerminal()) {
    progress.emplace("linedrop: ");
    progress->beginStage("gelesen", static_cast<std::uint64_t>(rt::fileLength(kInput)));
  }
  // The line before is always the line written last, since a repetition
  // is not written: its copy in the output block, or in `longLine` when it
  // was too long for the block.
  rt::LineWriter output(kOutput);
  std::string_view previous;
  rt::ByteBuffer longLine;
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
  rt::LineFeedEnds lineFeeds;
  lineFeeds.see(first);
  ++counted.lines;
  counted.bytesRead += static_cast<Counter>(first.size()) + kLineEnd;
  console.mark('.');
  write(first);
  // Every later line, until the work file is at its end, in runs of
  // kLinesPerBreakCheck lines, between which the progress line moves on and
  // a break request is taken: the loop over a run looks at nothing else.
  auto filter = [&](std::string_view current) {
    ++counted.lines;
    auto length = static_cast<Counter>(current.size());
    counted.bytesRead += length + kLineEnd;
    if (current != previous) {
      write(current);
      console.mark('.');
    } else {
      ++counted.repeats;
      console.mark('*');
      counted.bytesSaved += length + kLineEnd;
    }
    return counted.lines % kLinesPerBreakCheck != 0;
  };
  // The lines are watched for LF ends until one shows that they are not.
  auto watched = [&](std::string_view current) {
    lineFeeds.see(current);
    return filter(current) && lineFeeds.watching();
  };
  while (lineFeeds.watching() ? rt::forEachLine(kInput, watched)
                              : rt::forEachLine(kInput, filter)) {
    if (counted.lines % kLinesPerBreakCheck == 0) {
      if (progress)
        progress->advance(static_cast<std::uint64_t>(counted.bytesRead));
      rt::checkBreak();
    }
  }
  rt::checkBreak();
  progress.reset();
  // The line of the marks ends.
  rt::printText(kConsole, "", rt::LineEnd::Yes);
  counted.lineFeedEnds = lineFeeds.found(rt::ruledLineEndedInCrLf(kInput));
  return counted;
}

void printStatistics(const Statistics& counted) {
  const std::pair<std::string_view, Counter> statistics[] = {
      {"Zeilen:", counted.lines},
      {"Mehrfach:", counted.repeats},
      {"Bytes gelesen:", counted.bytesRead},
      {"Bytes gespart:", counted.bytesSaved},
      {"Bytes ausgegeben:", counted.bytesRead - counted.bytesSaved},
  };
  for (const auto& [label, value] : statistics) {
    rt::printText(kConsole, label, rt::LineEnd::No);
    rt::printNumber(kConsole, value, rt::LineEnd::Yes);
    rt::checkBreak();
  }
}

// The line on standard error for a work file whose lines end in LF alone,
// after the line of the marks, which the console hands over first.
void tellLineFeedEnds(std::string_view givenName) {
  std::string name(givenName.empty() ? rt::kStagingCopy
                                     : givenName.substr(1, givenName.size() - 2));
  rt::console().flush();
  rt::reportToolLine("linedrop: " + name + ": " + std::string(rt::kLineFeedEndsText));
}

} // namespace

void filterWorkFile(const rt::WorkFile& staged, rt::WorkFile filtered, std::string_view givenName) {
  openWorkFiles(staged, std::move(filtered));
  rt::checkBreak();
  Statistics counted = filterLines();
  if (counted.lineFeedEnds)
    tellLineFeedEnds(givenName);
  rt::checkBreak();
  printStatistics(counted);
  rt::closeAllChannels();
}

} // namespace linedrop
