#include "line_census.h"

#include "console.h"
#include "line_reader.h"
#include "number_text.h"
#include "program.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace logsan {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
constexpr char kCtrlZ = 0x1A;

// Before each block: console output that waits goes out, and a break is
// honoured.
void beforeBlock() {
  rt::console().flushIfDue();
  rt::checkBreak();
}

void addPieces(std::string_view line, Pieces& pieces) {
  const char* start = line.data();
  const char* end = start + line.size();
  for (const char* from = start;;) {
    const void* cr =
        from == end ? nullptr : std::memchr(from, '\r', static_cast<std::size_t>(end - from));
    const char* at = static_cast<const char*>(cr);
    if (!at || at + 1 == end) {
      ++pieces.count;
      pieces.fingerprint += pieceHash({start, static_cast<std::size_t>(end - start)});
      return;
    }
    from = at + 1;
    if (*from == '\n') {
      ++pieces.count;
      pieces.fingerprint += pieceHash({start, static_cast<std::size_t>(at - start)});
      start = ++from;
    }
  }
}

bool onlyEndMarks(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == kCtrlZ; });
}

enum class Rest { EndMarksOnly, Other, Unreadable };

// After the first Ctrl-Z: the rest of the file.
Rest restAfterEndMark(rt::LineReader& reader) {
  std::string_view bytes;
  while (reader.nextRawBlock(bytes)) {
    beforeBlock();
    if (!onlyEndMarks(bytes))
      return Rest::Other;
  }
  return reader.hostError() == host::HostError::None ? Rest::EndMarksOnly : Rest::Unreadable;
}

} // namespace

CensusResult takeLogCensus(const std::string& path, host::FileHandle& held, LogCensus& census) {
  census = LogCensus{};
  if (host::openExisting(path, host::Access::Read, held) != host::HostError::None ||
      host::stampOf(held.native(), census.stamp) != host::HostError::None)
    return CensusResult::Unreadable;
  rt::LineReader reader(held.native(), kBlockSize, &beforeBlock);
  for (;;) {
    std::string_view line;
    rt::LineReader::Status status = reader.readLine(line, kNoLimit);
    if (status == rt::LineReader::Status::End)
      break;
    if (status != rt::LineReader::Status::Line)
      return CensusResult::Unreadable;
    addPieces(line, census.pieces);
  }
  if (reader.endedAtCtrlZ()) {
    switch (restAfterEndMark(reader)) {
    case Rest::EndMarksOnly:
      break;
    case Rest::Other:
      return CensusResult::DataAfterEndMark;
    case Rest::Unreadable:
      return CensusResult::Unreadable;
    }
  }
  host::FileStamp after;
  if (host::stampOf(held.native(), after) != host::HostError::None)
    return CensusResult::Unreadable;
  return after == census.stamp ? CensusResult::Taken : CensusResult::Changed;
}

bool takeSortedCensus(const std::string& path, SortedCensus& census) {
  census = SortedCensus{};
  host::FileHandle file;
  if (host::openExisting(host::resolveName(path), host::Access::Read, file) !=
      host::HostError::None)
    return false;
  rt::LineReader reader(file.native(), kBlockSize, &beforeBlock);
  ByteDigest filtered;
  std::string previous;
  bool previousHasLineFeed = false;
  for (bool first = true;; first = false) {
    std::string_view line;
    rt::LineReader::Status status = reader.readLine(line, kNoLimit);
    if (status == rt::LineReader::Status::End)
      break;
    if (status != rt::LineReader::Status::Line)
      return false;
    addPieces(line, census.pieces);
    bool hasLineFeed = line.find('\n') != std::string_view::npos;
    if (!first) {
      auto order = rt::compareText(line, previous);
      if (order < 0 && !hasLineFeed && !previousHasLineFeed)
        census.ordered = false;
      if (order == 0)
        continue;
    }
    filtered.add(line);
    filtered.add("\r\n");
    previous.assign(line);
    previousHasLineFeed = hasLineFeed;
  }
  census.filtered = filtered.value();
  return true;
}

bool digestOf(int handle, const Digest& expected, bool breakable, Digest& found, bool& longer) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kBlockSize);
  ByteDigest digest;
  std::int64_t left = expected.size;
  longer = false;
  for (;;) {
    if (breakable)
      beforeBlock();
    std::size_t got = 0;
    if (host::readSome(handle, {buffer.get(), kBlockSize}, got) != host::HostError::None)
      return false;
    if (got == 0)
      break;
    auto take =
        static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(got)));
    digest.add({buffer.get(), take});
    left -= static_cast<std::int64_t>(take);
    if (take < got) {
      longer = true;
      break;
    }
  }
  found = digest.value();
  return true;
}

bool digestOf(const std::string& path, const Digest& expected, Digest& found, bool& longer) {
  host::FileHandle file;
  return host::openExisting(host::resolveName(path), host::Access::Read, file) ==
             host::HostError::None &&
         digestOf(file.native(), expected, true, found, longer);
}

} // namespace logsan
