#pragma once

// The external merge: sorted runs become one sorted sequence of lines. The
// runs wait in levels, and at most kMergeWidth of them are merged at once:
// as soon as a level holds that many, they are merged into one run of the
// next level. So the runs that wait, and the file handles they hold, stay
// few however many batches the input fills, and every line is written
// again once per level.

#include "seqlin/line_sink.h"
#include "seqlin/run_file.h"
#include "seqlin/temp_files.h"

#include <cstddef>
#include <vector>

namespace seqlin {

inline constexpr std::size_t kMergeWidth = 64;

class RunSet {
public:
  // Each run being merged is read, and each merged run written, through a
  // buffer of `bufferSize` bytes.
  RunSet(TempFiles& files, std::size_t bufferSize);

  bool empty() const;
  // Takes a new run of sorted lines.
  void add(Run run);
  // Merges every run into `out`; the set is empty afterwards.
  void mergeInto(LineSink& out);

private:
  void mergeLevel(std::size_t level);

  TempFiles& files_;
  std::size_t bufferSize_;
  std::vector<std::vector<Run>> levels_;
};

} // namespace seqlin
