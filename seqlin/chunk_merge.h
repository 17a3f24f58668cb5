#pragma once

// The merge of sorted chunks in memory into one sequence of lines.

#include "chunk.h"
#include "line_sink.h"

#include <span>

namespace seqlin {

// Puts every line of the sorted `chunks`, which are keyed from the same
// offset, into `out` in byte order.
void mergeChunks(std::span<const Chunk* const> chunks, LineSink& out);

} // namespace seqlin
