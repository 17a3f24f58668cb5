#include "seqlin/chunk_sort.h"

#include <algorithm>

namespace seqlin {

namespace {

// Records ahead of the one being looked at whose line bytes are fetched
// in advance.
constexpr std::size_t kFetchAhead = 16;

bool sameKeys(const Record& a, const Record& b) {
  return a.key0 == b.key0 && a.key1 == b.key1;
}

} // namespace

// The records are sorted by their keys alone, which needs no line bytes;
// then each run of equal keys, mostly equal lines, by the bytes after the
// keys. Those bytes lie anywhere in the chunk, so the bytes of every line
// are fetched a few records ahead.
void sortChunk(Chunk& chunk) {
  std::span<Record> records = chunk.records();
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

} // namespace seqlin
