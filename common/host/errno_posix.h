#pragma once

// The mapping from POSIX error codes to host errors, shared by the POSIX
// source files of the host layer.

#include "common/host/result.h"

namespace host {

// The error that the errno `error` (not 0) stands for, with the errno as
// its code.
Error fromErrno(int error);

} // namespace host
