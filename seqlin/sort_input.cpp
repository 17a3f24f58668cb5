#include "seqlin/sort_input.h"

#include "common/host/file.h"
#include "seqlin/batch.h"
#include "seqlin/failure.h"
#include "seqlin/merge.h"
#include "seqlin/run_file.h"
#include "seqlin/temp_files.h"
#include "seqlin/text_output.h"

#include "common/line_reader.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace seqlin {

namespace {

constexpr std::size_t kInputBlockSize = std::size_t{1} << 20;

// What the process needs besides the lines of a batch: the program itself
// with its input and output buffers, and either the read buffers of the
// run merge or the text that threads merged ahead of the output.
constexpr std::size_t kMergeMemory = std::size_t{16} << 20;
constexpr std::size_t kFixedMemory = (std::size_t{8} << 20) + kMergeMemory;

// Runs before each read of standard input, which may wait for a long time.
void awaitInput() {
  if (!host::waitUntilReadable(host::standardInput()))
    throw Interrupted{};
}

std::string writeRun(Batch& batch, TempFiles& files) {
  RunWriter run(files);
  batch.writeTo(run);
  batch.clear();
  return run.finish();
}

} // namespace

void sortInput(const Options& options) {
  TempFiles files;
  std::vector<std::string> runs;
  // A budget below the fixed memory still gives the lines half of it, so
  // that a small budget makes fewer, larger runs, not one run per line.
  std::size_t budget = options.memoryBudget;
  Batch batch(std::max(budget > kFixedMemory ? budget - kFixedMemory : 0, budget / 2),
              options.threads);
  rt::LineReader reader(host::standardInput(), kInputBlockSize, &awaitInput);
  for (;;) {
    checkBreak();
    std::string_view line;
    rt::LineReader::Status status = reader.readLine(line, std::numeric_limits<std::size_t>::max());
    if (status == rt::LineReader::Status::End)
      break;
    if (status != rt::LineReader::Status::Line)
      fail("Fehler beim Lesen der Eingabe", reader.hostError());
    if (!batch.add(line)) {
      runs.push_back(writeRun(batch, files));
      // Cannot fail: the batch is empty now, and an empty batch takes any line.
      static_cast<void>(batch.add(line));
    }
  }

  TextOutput output;
  if (runs.empty()) {
    batch.writeOutput(output, kMergeMemory);
  } else {
    if (!batch.empty())
      runs.push_back(writeRun(batch, files));
    batch.release();
    mergeRuns(std::move(runs), files, output);
  }
  output.finish();
}

} // namespace seqlin
