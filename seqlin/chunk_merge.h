#pragma once

// The merge of sorted chunks in memory into one sequence of lines, whole
// or in parts that threads merge at the same time.

#include "chunk.h"
#include "line_sink.h"

#include <span>
#include <vector>

namespace seqlin {

// The sorted records of one chunk from `at` to `end`.
struct ChunkRange {
  const Chunk* chunk;
  const Record* at;
  const Record* end;
};

// Every record of the chunk.
ChunkRange wholeChunk(const Chunk& chunk);

// Puts the lines of the sorted `ranges`, all keyed from `from`, into
// `out` in byte order.
void mergeRanges(std::span<ChunkRange> ranges, std::size_t from, LineSink& out);

// A line of one of the chunks that bounds a part of the merge.
struct Splitter {
  const Chunk* chunk;
  const Record* record;
};

// Splitters for `parts` parts of similar size: lines sampled from the
// sorted `chunks` at even steps, in byte order. Part i holds the lines
// from splitter i - 1 on (from the first line, for part 0) and before
// splitter i (up to the last line, for the last part).
std::vector<Splitter> chooseSplitters(std::span<const Chunk* const> chunks, std::size_t from,
                                      std::size_t parts);

// The first record of `range` whose line is not before the splitter's.
const Record* lowerBound(const ChunkRange& range, const Splitter& splitter, std::size_t from);

} // namespace seqlin
