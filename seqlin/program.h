#pragma once

// The frame around seqlin's steps: break handling, and the tools' frame
// (common/tool_frame.h), where a failure becomes its message on standard
// error and the exit status.

#include <functional>

namespace seqlin {

// Runs `steps` and returns the exit status: 0 when they end normally, 1
// after a failure, 2 after a usage error. A break ends the process by
// SIGINT once the steps have unwound, which closes every temporary file.
int runProgram(const std::function<void()>& steps);

} // namespace seqlin
