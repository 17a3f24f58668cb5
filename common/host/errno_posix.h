#pragma once

// The mapping from POSIX error codes to host conditions, shared by the POSIX
// source files of the host layer.

#include "common/host/host_error.h"

namespace host {

HostError fromErrno(int error);

} // namespace host
