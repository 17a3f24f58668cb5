#pragma once

// Host calls of the interpreter that the shared host layer does not offer.

#include "host/file.h"

#include <string>

namespace doscmd::platform {

// Opens a file for writing at its end, creating a missing file.
host::HostError openAppending(const std::string& path, host::FileHandle& out);

// Opens the host's null device.
host::HostError openNullDevice(host::Access access, host::FileHandle& out);

// Forces the entries of a directory (a rename into it) to the device.
host::HostError syncDirectory(const std::string& path);

// True when `path` names the same file as the open `handle`.
bool isSameFile(int handle, const std::string& path);

// The permission bits that a new file receives (the process's mask applied).
unsigned newFileMode();

} // namespace doscmd::platform
