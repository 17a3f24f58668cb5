#pragma once

// The output of the sorted chunks by all threads: the merge is cut into
// parts that the workers merge into blocks of text at the same time, and
// the calling thread writes the blocks in order.

#include "chunk.h"
#include "text_output.h"
#include "worker_pool.h"

#include <span>

namespace seqlin {

// Writes every line of the sorted `chunks`, keyed from `from`, to `out`
// in byte order.
void writeMergedText(std::span<const Chunk* const> chunks, std::size_t from, WorkerPool& pool,
                     TextOutput& out);

} // namespace seqlin
