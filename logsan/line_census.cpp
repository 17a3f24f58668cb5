/*
 * Reads a log and the files made from it block by block and reduces them to counts, hashes and
 * verdicts. beginCensus notes the file's stamp, takeLogCensus sums the hashes of the pieces and
 * checks the stamp again, and stillHolds repeats both from the start of the file. takeSortedCensus
 * forms the same sum for sorted output and, in the same pass, the digest of its filtered form.
 * digestOf and overlapOf work on raw bytes, without line rules. stillHolds and overlapOf seek to
 * the start themselves; the other functions leave positioning to the caller.
 */
#include "logsan/line_census.h"

#include "common/byte_buffer.h"
#include "common/console.h"
#include "common/line_reader.h"
#include "common/number_text.h"
#include "common/program.h"
#include "common/text_bytes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

namespace logsan {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Before each block: console output that waits goes out, and a break is
// honoured.
void beforeBlock() {
  rt::console().flushIfDue();
  rt::checkBreak();
}

rt::LineReader::BeforeRead beforeBlockOf(Reading reading) {
  return reading == Reading::BetweenSteps ? &beforeBlock : nullptr;
}

// A plain line, without CR, is one piece.
void addPieces(std::string_view line, rt::LineReader::Form form, Pieces& pieces) {
  if (form == rt::LineReader::Form::Plain) {
    ++pieces.count;
    // Unsigned addition wraps and does not depend on order, so shuffled pieces give the same sum,
    // while a repeated piece counts each time.
    pieces.fingerprint += pieceHash(line);
    return;
  }
  const char* start = line.data();
  const char* end = start + line.size();
  // `start` is where the current piece begins and `from` where the search goes on, so a CR without
  // LF stays inside its piece. "a CR LF b" gives the pieces a and b; "a CR LF" gives a and an
  // empty piece.
  for (const char* from = start;;) {
    const void* cr =
        from == end ? nullptr : std::memchr(from, rt::kCR, static_cast<std::size_t>(end - from));
    const char* at = static_cast<const char*>(cr);
    // A CR in the last place has no LF after it. Stopping here also keeps the test of *from below
    // within the line.
    if (!at || at + 1 == end) {
      ++pieces.count;
      pieces.fingerprint += pieceHash({start, static_cast<std::size_t>(end - start)});
      return;
    }
    from = at + 1;
    if (*from == rt::kLF) {
      ++pieces.count;
      pieces.fingerprint += pieceHash({start, static_cast<std::size_t>(at - start)});
      start = ++from;
    }
  }
}

bool onlyEndMarks(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == rt::kCtrlZ; });
}

// What a correct filter writes, each kept line with CR LF, gathered into
// large parts for its digest. The line kept last stays readable, to compare
// the next one with.
class FilteredResult {
public:
  FilteredResult() : gathered_(kBlockSize) {}
  void keep(std::string_view line) {
    const char* at = gathered_.appendWithin(line, "\r\n");
    if (!at) {
      // Emptying the buffer makes room for a second try. When that fails too, the line with its CR
      // LF is larger than the whole buffer.
      digestGathered();
      at = gathered_.appendWithin(line, "\r\n");
    }
    if (at) {
      last_ = std::string_view(at, line.size());
      return;
    }
    // Longer than a part: digested as it lies.
    digest_.add(line);
    digest_.add("\r\n");
    // The bytes of `line` belong to the caller, so a copy is needed for last() to stay readable
    // after this call.
    spill_.assign(line);
    last_ = spill_.view();
  }
  std::string_view last() const { return last_; }
  Digest value() {
    digestGathered();
    return digest_.value();
  }

private:
  void digestGathered() {
    std::string_view bytes = gathered_.view();
    digest_.add(bytes);
    // The last line must be copied out before clear() gives up its bytes. If it already lies in
    // spill_, the range test fails and spill_ is not assigned from itself.
    if (!bytes.empty() && last_.data() >= bytes.data() &&
        last_.data() < bytes.data() + bytes.size()) {
      spill_.assign(last_);
      last_ = spill_.view();
    }
    gathered_.clear();
  }

  ByteDigest digest_;
  rt::ByteBuffer gathered_;
  std::string_view last_;
  rt::ByteBuffer spill_; // the last line, when it is not among the gathered bytes
};

enum class Rest { EndMarksOnly, Other, Unreadable };

// After the first Ctrl-Z: the rest of the file.
Rest restAfterEndMark(rt::LineReader& reader) {
  std::string_view bytes;
  // nextRawBlock returns false both at the end and on an error, so hostError decides between them
  // afterwards. An empty rest counts as EndMarksOnly.
  while (reader.nextRawBlock(bytes)) {
    if (!onlyEndMarks(bytes))
      return Rest::Other;
  }
  return reader.hostError() ? Rest::Unreadable : Rest::EndMarksOnly;
}

} // namespace

host::Result<LogCensus> beginCensus(host::NativeHandle held) {
  host::Result<host::FileStamp> stamp = host::stampOf(held);
  if (!stamp)
    return stamp.error();
  // The pieces are still empty here. The caller has to store those that takeLogCensus returns,
  // because stillHolds compares against them.
  return LogCensus{{}, *stamp};
}

host::Result<Pieces, CensusFailure> takeLogCensus(host::NativeHandle held, const LogCensus& begun,
                                                  Reading reading) {
  rt::LineReader reader(held, kBlockSize, beforeBlockOf(reading), rt::LineReader::ReadAhead::Yes);
  Pieces pieces;
  if (reader.readLines(kNoLimit, [&](std::string_view line, rt::LineReader::Form form) {
        addPieces(line, form, pieces);
        return true;
      }) != rt::LineReader::Status::End)
    return CensusFailure::Unreadable;
  // Reading also reports End when it stopped at a Ctrl-Z, so the bytes behind the mark, which are
  // in no piece, have to be checked separately.
  if (reader.endedAtCtrlZ()) {
    switch (restAfterEndMark(reader)) {
    case Rest::EndMarksOnly:
      break;
    case Rest::Other:
      return CensusFailure::DataAfterEndMark;
    case Rest::Unreadable:
      return CensusFailure::Unreadable;
    }
  }
  // Taken only after the last read, so that it covers the whole reading, the bytes after a Ctrl-Z
  // included.
  host::Result<host::FileStamp> after = host::stampOf(held);
  if (!after)
    return CensusFailure::Unreadable;
  if (!(*after == begun.stamp))
    return CensusFailure::Changed;
  return pieces;
}

bool stillHolds(host::NativeHandle held, const LogCensus& census) {
  if (!host::seekTo(held, 0))
    return false;
  // A fresh stamp guards this second reading alone; the one in `census` is not consulted.
  host::Result<LogCensus> again = beginCensus(held);
  if (!again)
    return false;
  host::Result<Pieces, CensusFailure> pieces = takeLogCensus(held, *again, Reading::BesideCommand);
  return pieces && *pieces == census.pieces;
}

std::optional<SortedCensus> takeSortedCensus(host::NativeHandle file, Reading reading) {
  SortedCensus census;
  rt::LineReader reader(file, kBlockSize, beforeBlockOf(reading), rt::LineReader::ReadAhead::Yes);
  FilteredResult filtered;
  bool first = true;
  bool previousHasLineFeed = false;
  bool endsInLineEnd = false;
  rt::LineReader::Status status =
      reader.readLines(kNoLimit, [&](std::string_view line, rt::LineReader::Form form) {
        addPieces(line, form, census.pieces);
        bool plain = form == rt::LineReader::Form::Plain;
        ++census.lines;
        // Set before the early return for repeats, so that after the loop it describes the last
        // line read, even a dropped one.
        endsInLineEnd = !plain && line.ends_with("\r\n");
        bool hasLineFeed = !plain && line.find(rt::kLF) != std::string_view::npos;
        // Before the first line last() is an empty view, and an empty first line would be taken
        // for a repeat of it.
        if (!first) {
          auto order = rt::compareText(line, filtered.last());
          if (order < 0 && !hasLineFeed && !previousHasLineFeed)
            census.ordered = false;
          // A repeat is not kept, so the next line is compared with the same kept one. The lines
          // a, a, b give 3 lines, 1 repeat and the digest of a and b, each with CR LF.
          if (order == 0) {
            ++census.repeats;
            return true;
          }
        }
        first = false;
        filtered.keep(line);
        previousHasLineFeed = hasLineFeed;
        return true;
      });
  if (status != rt::LineReader::Status::End)
    return std::nullopt;
  // A last line that the sorter wrote ending in an LF ran on through the CR
  // LF written after it, and so reads back ending in CR LF: that CR LF is
  // its line end and starts no piece.
  if (endsInLineEnd) {
    // A last line "a LF CR LF" was counted as "a LF" and an empty piece; this takes the empty one
    // out of both count and sum.
    --census.pieces.count;
    census.pieces.fingerprint -= pieceHash({});
  }
  census.filtered = filtered.value();
  return census;
}

host::Result<Beginning> digestOf(host::NativeHandle handle, std::int64_t length, Reading reading) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kBlockSize);
  rt::LineReader::BeforeRead before = beforeBlockOf(reading);
  ByteDigest digest;
  Beginning beginning;
  std::int64_t left = length;
  for (;;) {
    if (before)
      before();
    host::Result<std::size_t> got = host::readSome(handle, {buffer.get(), kBlockSize});
    if (!got)
      return got.error();
    if (*got == 0)
      break;
    // With `length` 10, a file of 12 bytes read at once gives take 10 of 12 and so is longer. A
    // file of exactly 10 leaves `left` at 0, and the next read, returning nothing, shows that no
    // more follows.
    auto take =
        static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(*got)));
    digest.add({buffer.get(), take});
    left -= static_cast<std::int64_t>(take);
    if (take < *got) {
      beginning.longer = true;
      break;
    }
  }
  beginning.digest = digest.value();
  return beginning;
}

OverlapFound overlapOf(host::NativeHandle file, host::NativeHandle model) {
  if (!host::seekTo(file, 0) || !host::seekTo(model, 0))
    return {};
  auto ours = std::make_unique_for_overwrite<char[]>(kBlockSize);
  auto theirs = std::make_unique_for_overwrite<char[]>(kBlockSize);
  std::int64_t modelLength = 0;
  for (;;) {
    host::Result<std::size_t> got = host::readFull(file, {ours.get(), kBlockSize});
    if (!got)
      return {};
    // The model is asked for as many bytes as the file gave, which keeps both in step. At the
    // file's end one byte is enough to tell Same from Shorter.
    host::Result<std::size_t> modelGot =
        host::readFull(model, {theirs.get(), *got == 0 ? 1 : *got});
    if (!modelGot)
      return {};
    if (*got == 0)
      return {*modelGot == 0 ? Overlap::Same : Overlap::Shorter};
    std::size_t common = std::min(*got, *modelGot);
    if (std::memcmp(ours.get(), theirs.get(), common) != 0)
      return {Overlap::Differs};
    modelLength += static_cast<std::int64_t>(*modelGot);
    // The model has ended within this block, so the sum is its full length: a file of 8 bytes
    // against a matching model of 5 gives Longer with 5.
    if (*modelGot < *got)
      return {Overlap::Longer, modelLength};
  }
}

} // namespace logsan
