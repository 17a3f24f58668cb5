#pragma once

// The in-memory sort of a batch, in byte order.

#include "line_order.h"

#include <span>

namespace seqlin {

// Sorts `lines`, whose keys are their prefix keys. The keys are overwritten
// on the way: afterwards only the lines themselves count.
void sortLines(std::span<KeyedLine> lines);

} // namespace seqlin
