#pragma once

// What makes a file the same file to those who use it, beyond its bytes:
// its permission bits, owner, group, access list, extended attributes and
// file flags on POSIX. A new version that replaces a file takes all of it;
// a file that holds lines of another file gives nobody access that the
// other file does not give.

#include "common/host/handle.h"
#include "common/host/host_error.h"

namespace host {

// Gives the new file `to` everything of `from` that a file keeps when a new
// version replaces it: permission bits, owner and group, access list,
// extended attributes and, where the host lets a program set them, file
// flags. AttributesNotKept when any of them cannot be given.
HostError keepAttributes(NativeHandle from, NativeHandle to);

// Gives the file `to`, made by this process, the access that `model`
// gives: exactly where the host lets this process, narrower where it does
// not (a group that the process is no member of).
HostError shareAccess(NativeHandle model, NativeHandle to);

// Takes from the file `to` any access that `model` does not give, and
// keeps what both give.
HostError limitAccess(NativeHandle model, NativeHandle to);

// Gives the new file `to` the access that a file created now receives.
HostError giveNewFileAccess(NativeHandle to);

} // namespace host
