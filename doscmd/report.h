#pragma once

// Exit statuses, error messages on standard error and checked output. The
// interpreter's own texts reach a terminal in its character set
// (common/tool_frame.h); what its commands write is passed on as it is.

#include "common/host/handle.h"

#include <string_view>

namespace doscmd {

inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusFailure = 1;
inline constexpr int kStatusCannotRun = 126;
inline constexpr int kStatusNotFound = 127;

// Writes "message - name" (or the message alone for an empty name) and a
// line end to standard error.
void reportError(std::string_view message, std::string_view name = {});

// Writes all bytes to `handle`; reports a failure. Returns the status.
int writeOutput(host::NativeHandle handle, std::string_view bytes);
// Writes a text of the interpreter's own to `handle` as writeOutput does,
// on a terminal in its character set.
int writeText(host::NativeHandle handle, std::string_view text);

} // namespace doscmd
