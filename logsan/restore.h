#pragma once

// Putting a log file back as it was before a repair, from the handle that
// the repair kept open on it.

#include "common/host/file.h"

#include <cstdint>
#include <string>

namespace logsan {

struct [[nodiscard]] Restored {
  host::HostError error = host::HostError::None;
  // When the original could not be put back: the temporary file that holds
  // all its bytes, or empty when not even that could be written.
  std::string leftAt;
};

// Replaces the file at `path`, in one rename, by every byte of `original`
// followed by the bytes of `appended` from `appendedFrom` on (lines that a
// writer appended to the repaired file; kInvalidHandle for none), with the
// original's permission bits, owner and group.
Restored restoreOriginal(const std::string& path, host::NativeHandle original,
                         host::NativeHandle appended, std::int64_t appendedFrom);

} // namespace logsan
