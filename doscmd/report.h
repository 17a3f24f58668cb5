#pragma once

// Exit statuses, error messages on standard error and checked output.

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

} // namespace doscmd
