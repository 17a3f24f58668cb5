#pragma once

// The sort of one chunk in memory, in the byte order of its lines.

#include "seqlin/chunk.h"

#include <string_view>

namespace seqlin {

// Sorts the records of a keyed chunk.
void sortChunk(Chunk& chunk);

} // namespace seqlin
