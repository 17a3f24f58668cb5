#pragma once

// The host's own handle of an open file, pipe or terminal: what its system
// calls take. Above the host layer a handle is only passed on, never looked
// into, so a second host only brings its own kind.

#include <cstdint>

namespace host {

#if defined(_WIN32)
using NativeHandle = void*; // a HANDLE
inline const NativeHandle kInvalidHandle =
    reinterpret_cast<NativeHandle>(static_cast<std::intptr_t>(-1));
#else
using NativeHandle = int; // a file descriptor
inline constexpr NativeHandle kInvalidHandle = -1;
#endif

} // namespace host
