#include "seqlin/program.h"

#include "seqlin/failure.h"

#include "common/host/signals.h"
#include "common/tool_frame.h"

#include <string>

namespace seqlin {

int runProgram(const std::function<void()>& steps) {
  // A closed pipe on standard output becomes a failed write, not a signal.
  host::installBreakHandlers();
  try {
    return rt::runTool("seqlin: ", [&] {
      try {
        steps();
      } catch (const Failure& failure) {
        throw rt::ToolError{"seqlin: " + failure.message, rt::kToolFailure, {}};
      }
      return rt::kToolSuccess;
    });
  } catch (const Interrupted&) {
    host::endByBreak(host::requestedBreak());
  }
}

} // namespace seqlin
