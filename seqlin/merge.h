#pragma once

// The external merge: sorted run files become one sorted sequence of lines.

#include "seqlin/line_sink.h"
#include "seqlin/temp_files.h"

#include <string>
#include <vector>

namespace seqlin {

// Merges the run files `runs` into `out`. At most 64 of them are open at
// once: while there are more, the oldest 64 are merged into a new run file
// and removed.
void mergeRuns(std::vector<std::string> runs, TempFiles& files, LineSink& out);

} // namespace seqlin
