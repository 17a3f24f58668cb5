#pragma once

// What a host failure stands for under the DOS rules. Most host conditions
// mean the same whatever failed; where DOS gives the failure of one
// operation a meaning of its own, the run-time reports that condition
// instead, so that its error numbers and texts are the ones DOS gives.

#include "common/host/result.h"

namespace rt {

// The operations whose host failures DOS reads in a way of their own.
enum class HostOperation {
  CreateFile,   // a new, empty file
  StartProgram, // a program started and waited for
};

// The condition that `error`, reported by the host for `operation`, stands
// for under DOS, with the host's code; `error` itself where DOS reads it as
// the host does.
host::Error dosCondition(HostOperation operation, host::Error error);

} // namespace rt
