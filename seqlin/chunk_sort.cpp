#include "chunk_sort.h"

#include <algorithm>

namespace seqlin {

// The records are sorted by their keys alone, which needs no line bytes;
// then each run of equal keys, mostly equal lines, by the bytes after the
// keys.
void sortChunk(Chunk& chunk) {
  std::span<Record> records = chunk.records();
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return recordLess(a, b, [] { return false; });
  });
  std::size_t from = chunk.keyFrom();
  auto tailOrder = [&](const Record& a, const Record& b) {
    return tailLess(chunk.line(a), chunk.line(b), from);
  };
  for (auto first = records.begin(); first != records.end();) {
    auto last = std::find_if(first + 1, records.end(), [&](const Record& r) {
      return r.key0 != first->key0 || r.key1 != first->key1;
    });
    if (last - first > 1)
      std::sort(first, last, tailOrder);
    first = last;
  }
}

} // namespace seqlin
