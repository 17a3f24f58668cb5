#pragma once

// The merge of sorted chunks in memory into one sequence of lines, cut
// into parts of similar size at lines sampled from the chunks. Each part
// merges only the chunks that hold lines of it: the chunks of a log that
// was nearly in order hold few parts each, so most parts merge one or two
// chunks. Different parts can be merged at the same time.

#include "seqlin/chunk.h"
#include "seqlin/line_sink.h"

#include <cstddef>
#include <span>
#include <vector>

namespace seqlin {

class MergeParts {
public:
  // The merge of the sorted `chunks`, keyed from `from`, which must
  // outlive this object.
  MergeParts(std::span<const Chunk* const> chunks, std::size_t from);

  std::size_t count() const { return splitters_.size() + 1; }
  // Puts the lines of part `part` into `out` in byte order. The parts in
  // the order of their numbers give all lines in byte order.
  void merge(std::size_t part, LineSink& out) const;

private:
  // A line of one of the chunks; part i holds the lines from splitter
  // i - 1 on and before splitter i.
  struct Splitter {
    const Chunk* chunk;
    const Record* record;
  };
  // The sorted records of one chunk from `at` to `end`.
  struct Range {
    const Chunk* chunk;
    const Record* at;
    const Record* end;
  };

  void chooseSplitters(std::size_t parts);
  // The first record of `range` whose line is not before the splitter's.
  const Record* lowerBound(const Range& range, const Splitter& splitter) const;
  void mergeRanges(std::span<Range> ranges, LineSink& out) const;

  std::span<const Chunk* const> chunks_;
  std::size_t from_;
  std::vector<Splitter> splitters_;
};

} // namespace seqlin
