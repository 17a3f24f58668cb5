// The census by which a repair judges the sorter's and linedrop's output
// before its copy. For any log, a correct sort and a correct removal of
// adjacent duplicates pass; a sort output whose pieces between CR LF differ
// from the log's (a line dropped, doubled, changed or added) fails; a
// linedrop output that differs from the correct one in any byte fails. A
// log with bytes other than Ctrl-Z after its first Ctrl-Z is refused.

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_text.h"

#include "logsan/line_census.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace {

// The pieces of the sorter's output: those of its lines, where a last line
// that ends in CR LF ends with the sorter's own line end.
std::vector<std::string> sortedOutputPieces(std::string_view bytes) {
  std::vector<std::string> lines = fuzz::referenceLines(bytes);
  bool lineEndRanOn = !lines.empty() && lines.back().ends_with("\r\n");
  if (lineEndRanOn)
    lines.back().resize(lines.back().size() - 2);
  return fuzz::sortedPieces(lines);
}

// The checks of a repair between its steps: the sorter's output holds the
// log's pieces in order, and linedrop's output is what a correct filter
// makes of it, not a byte more.
bool passes(const logsan::Pieces& log, const fuzz::MemoryFile& sorted,
            const fuzz::MemoryFile& filtered) {
  logsan::SortedCensus census;
  host::Result<host::FileHandle> sortedFile =
      host::openForReading(sorted.path(), host::FinalLink::Followed);
  FUZZ_CHECK(sortedFile);
  FUZZ_CHECK(
      logsan::takeSortedCensus(sortedFile->native(), census, logsan::Reading::BesideCommand));
  FUZZ_CHECK(census.pieces.count == sortedOutputPieces(sorted.contents()).size());
  if (!(census.pieces == log) || !census.ordered)
    return false;
  host::Result<host::FileHandle> file =
      host::openForReading(filtered.path(), host::FinalLink::Followed);
  FUZZ_CHECK(file);
  host::Result<logsan::Beginning> found =
      logsan::digestOf(file->native(), census.filtered.size, logsan::Reading::BesideCommand);
  FUZZ_CHECK(found);
  return !found->longer && found->digest == census.filtered;
}

// Each line that differs from the one before it.
std::vector<std::string> withoutRepeats(std::vector<std::string> lines) {
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// One line dropped, doubled, changed in one byte, or a line added in order.
void mutate(std::vector<std::string>& lines, FuzzedDataProvider& choices) {
  std::size_t at =
      lines.empty() ? 0 : choices.ConsumeIntegralInRange<std::size_t>(0, lines.size() - 1);
  int kind = choices.ConsumeIntegralInRange(0, 4);
  if (lines.empty() || kind == 4) {
    lines.push_back(choices.ConsumeRandomLengthString(12));
    std::sort(lines.begin(), lines.end(), fuzz::byteLess);
    return;
  }
  std::string& line = lines[at];
  std::size_t pos = choices.ConsumeIntegralInRange<std::size_t>(0, line.size());
  char byte = choices.ConsumeIntegral<char>();
  switch (kind) {
  case 0:
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    break;
  case 1: {
    std::string twice = line;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), twice);
    break;
  }
  case 2:
    line.insert(pos, 1, byte);
    break;
  default:
    if (pos < line.size())
      line[pos] = byte;
    else if (!line.empty())
      line.pop_back();
    else
      line = byte;
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile logFile;
  static fuzz::MemoryFile sortedFile;
  static fuzz::MemoryFile filteredFile;
  FuzzedDataProvider provider(data, size);
  std::vector<std::uint8_t> seed = provider.ConsumeBytes<std::uint8_t>(24);
  FuzzedDataProvider choices(seed.data(), seed.size());
  std::string log = provider.ConsumeRemainingBytesAsString();

  logFile.assign(log);
  host::Result<host::FileHandle> held =
      host::openForReading(logFile.path(), host::FinalLink::Followed);
  FUZZ_CHECK(held);
  logsan::LogCensus census;
  FUZZ_CHECK(logsan::beginCensus(held->native(), census));
  logsan::CensusResult taken =
      logsan::takeLogCensus(held->native(), census, logsan::Reading::BesideCommand);
  fuzz::ReferenceReader reader(log);
  std::vector<std::string> lines;
  while (!reader.atEnd())
    lines.push_back(reader.readLine());
  if (reader.endMark() && log.find_first_not_of('\x1a', *reader.endMark()) != std::string::npos) {
    FUZZ_CHECK(taken == logsan::CensusResult::DataAfterEndMark);
    return 0;
  }
  FUZZ_CHECK(taken == logsan::CensusResult::Taken);
  const std::vector<std::string> logPieces = fuzz::sortedPieces(lines);
  FUZZ_CHECK(census.pieces.count == logPieces.size());

  std::sort(lines.begin(), lines.end(), fuzz::byteLess);
  const std::string sorted = fuzz::crlfJoined(lines);
  std::vector<std::string> kept = withoutRepeats(fuzz::referenceLines(sorted));
  const std::string filtered = fuzz::crlfJoined(kept);
  sortedFile.assign(sorted);
  filteredFile.assign(filtered);
  FUZZ_CHECK(passes(census.pieces, sortedFile, filteredFile));

  // A faulty sort, and linedrop's correct result of it.
  std::vector<std::string> badLines = lines;
  mutate(badLines, choices);
  std::string badSort = fuzz::crlfJoined(badLines);
  sortedFile.assign(badSort);
  filteredFile.assign(fuzz::crlfJoined(withoutRepeats(fuzz::referenceLines(badSort))));
  if (sortedOutputPieces(badSort) != logPieces)
    FUZZ_CHECK(!passes(census.pieces, sortedFile, filteredFile));

  // A correct sort and a faulty filter, maybe cut short.
  mutate(kept, choices);
  std::string badFilter = fuzz::crlfJoined(kept);
  badFilter.resize(badFilter.size() - choices.ConsumeIntegralInRange<std::size_t>(
                                          0, std::min<std::size_t>(2, badFilter.size())));
  sortedFile.assign(sorted);
  filteredFile.assign(badFilter);
  FUZZ_CHECK(passes(census.pieces, sortedFile, filteredFile) == (badFilter == filtered));
  return 0;
}
