#include "seqlin/program.h"

#include "common/host/signals.h"
#include "common/tool_frame.h"

namespace seqlin {

int runProgram(const std::function<void()>& steps) {
  // A closed pipe on standard output becomes a failed write, not a signal.
  host::installBreakHandlers();
  return rt::runTool("seqlin: ", [&] {
    steps();
    return rt::kToolSuccess;
  });
}

} // namespace seqlin
