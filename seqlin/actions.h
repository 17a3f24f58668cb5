#pragma once

// What one start of seqlin does: the sort, or the help or version text.

#include "seqlin/options.h"

namespace seqlin {

// Checks the standard handles, then carries out the options' action.
void performAction(const Options& options);

} // namespace seqlin
