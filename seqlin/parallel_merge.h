#pragma once

// The output of the sorted chunks by all threads: the merge is cut into
// parts that the workers merge into blocks of text at the same time, and
// the calling thread writes the blocks in order.

#include "seqlin/chunk.h"
#include "seqlin/text_output.h"
#include "seqlin/worker_pool.h"

#include <span>

namespace seqlin {

// Writes every line of the sorted `chunks`, keyed from `from`, to `out`
// in byte order. The blocks of text waiting to be written take at most
// `memory` bytes; with room for less than two parts, or without worker
// threads, the calling thread merges alone.
void writeMergedText(std::span<const Chunk* const> chunks, std::size_t from, WorkerPool& pool,
                     std::size_t memory, TextOutput& out);

} // namespace seqlin
