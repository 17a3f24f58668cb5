#pragma once

// The signal settings that a child of this process starts with, shared by
// the POSIX source files of the host layer.

#include <csignal>

namespace host {

// The signals that a child starts with at their default handling: those
// that this process handles or ignores for itself, but none that was
// ignored when this process started (under nohup, or as a job started in
// the background), which the child keeps ignoring. A child's end is always
// reported to its waits.
sigset_t signalsDefaultInChildren();

} // namespace host
