#include "seqlin/chunk_sort.h"

#include <algorithm>
#include <utility>

namespace seqlin {

namespace {

// Records ahead of the one being looked at whose line bytes are fetched
// in advance.
constexpr std::size_t kFetchAhead = 16;
// How far a record of a log that is nearly in order may pass the sorted
// records before it, and the share of records left aside (one in
// kMostAside) beyond which the rest of a chunk is sorted as a whole, after
// the first kProbedRecords.
constexpr std::size_t kMostPassed = 512;
constexpr std::size_t kMostAside = 8;
constexpr std::size_t kProbedRecords = 1024;
// The records passed at once by a record that passes many.
constexpr std::size_t kStride = 8;

bool sameKeys(const Record& a, const Record& b) {
  return a.key0 == b.key0 && a.key1 == b.key1;
}

// True when the keys of `a` are larger than those of `b`: its line comes
// after that of `b`.
bool keysAfter(const Record& a, const Record& b) {
  return a.key0 != b.key0 ? a.key0 > b.key0 : a.key1 > b.key1;
}

// The records are sorted by their keys alone, which needs no line bytes;
// then each run of equal keys, mostly equal lines, by the bytes after the
// keys. Those bytes lie anywhere in the chunk, so the bytes of every line
// are fetched a few records ahead.
void sortRecords(const Chunk& chunk, std::span<Record> records) {
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return recordLess(a, b, [] { return false; });
  });
  std::size_t from = chunk.keyFrom();
  std::size_t rest = from + kKeyBytes;
  auto fetch = [&](const Record& record) {
    std::string_view line = chunk.line(record);
    if (line.size() > rest) {
      __builtin_prefetch(line.data() + rest);
      __builtin_prefetch(line.data() + line.size() - 1);
    }
  };
  auto tailOrder = [&](const Record& a, const Record& b) {
    return tailLess(chunk.line(a), chunk.line(b), from);
  };
  std::size_t n = records.size();
  for (std::size_t i = 0; i < std::min(kFetchAhead, n); ++i)
    fetch(records[i]);
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first + 1;
    while (last < n && sameKeys(records[last], records[first]))
      ++last;
    for (std::size_t ahead = first + kFetchAhead; ahead < std::min(last + kFetchAhead, n); ++ahead)
      fetch(records[ahead]);
    if (last - first > 1)
      std::sort(records.begin() + static_cast<std::ptrdiff_t>(first),
                records.begin() + static_cast<std::ptrdiff_t>(last), tailOrder);
    first = last;
  }
}

// Sorts the records of a log that is nearly in order where they lie, as
// far as it goes: each record in turn joins the sorted ones before it,
// passing at most kMostPassed of them. Most lines of a log that steps back
// (two logs merged, lines written again a little later) pass few records
// or none. A record that would pass more is left aside, behind the sorted
// ones. Gives how many records are sorted at the front, the others
// following them in any order; or 0 once more than an eighth of the
// records seen are aside: lines that far out of order are sorted as a
// whole, as a second sequence for the merge would cost more than it saves.
std::size_t sortInPlaceAhead(const Chunk& chunk, std::span<Record> records) {
  std::size_t from = chunk.keyFrom();
  auto before = [&](const Record& a, const Record& b) {
    return lineLess(chunk, a, chunk, b, from);
  };
  std::size_t sorted = 0;
  std::size_t aside = 0;
  std::size_t rest = from + kKeyBytes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A record that meets one of equal keys needs the bytes of both lines;
    // the one it meets came a few records before it.
    if (i + kFetchAhead < records.size())
      __builtin_prefetch(chunk.line(records[i + kFetchAhead]).data() + rest);
    const Record next = records[i];
    std::size_t lowest = sorted > kMostPassed ? sorted - kMostPassed : 0;
    // Records whose keys are larger go after it whatever their lines
    // hold: the walk past them compares no more than the keys, first by
    // strides over sorted records whose first one's keys are larger.
    std::size_t at = sorted;
    while (at >= lowest + kStride && keysAfter(records[at - kStride], next))
      at -= kStride;
    while (at > lowest && keysAfter(records[at - 1], next))
      --at;
    while (at > lowest && before(next, records[at - 1]))
      --at;
    if (at == lowest && at != 0 && before(next, records[at - 1])) {
      if (++aside * kMostAside > i && i >= kProbedRecords)
        return 0;
      continue;
    }
    // The first record aside takes the place of the one that joins.
    records[i] = records[sorted];
    std::move_backward(records.begin() + static_cast<std::ptrdiff_t>(at),
                       records.begin() + static_cast<std::ptrdiff_t>(sorted),
                       records.begin() + static_cast<std::ptrdiff_t>(sorted + 1));
    records[at] = next;
    ++sorted;
  }
  return sorted;
}

} // namespace

void sortChunk(Chunk& chunk) {
  std::span<Record> records = chunk.records();
  std::size_t inOrder = sortInPlaceAhead(chunk, records);
  sortRecords(chunk, records.subspan(inOrder));
  chunk.setSortedRuns(inOrder);
}

} // namespace seqlin
