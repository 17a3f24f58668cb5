#pragma once

// The frame around seqlin's steps: break handling, and the one place where
// a failure becomes its message on standard error and the exit status.

#include <functional>

namespace seqlin {

// Runs `steps` and returns the exit status: 0 when they end normally, 1
// after a failure. A break ends the process by SIGINT once the steps have
// unwound, which removes every temporary file.
int runProgram(const std::function<void()>& steps);

} // namespace seqlin
