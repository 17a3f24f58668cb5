#pragma once

// The sort as a whole: the lines of the inputs into batches within the
// memory budget; one batch is sorted and written straight to standard
// output, more batches become run files that are merged onto it.

#include "seqlin/options.h"

namespace seqlin {

void sortInput(const Options& options);

} // namespace seqlin
