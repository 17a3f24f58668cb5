#pragma once

// Putting a log file back as it was before a repair, from the handle that
// the repair kept open on it, in place of the file that the copy left at
// its name, and only of that file.

#include "common/host/file.h"

#include <cstdint>
#include <string>

namespace logsan {

struct [[nodiscard]] Restored {
  host::HostError error = host::HostError::None;
  // When the original could not be put back: the file that holds all its
  // bytes, or empty when not even that could be written.
  std::string leftAt;
};

// The file that bears the log's name after the copy, as the repair judged
// it: its identity, and from where on its bytes are what a writer appended
// to it after it took the name.
struct Landed {
  host::NativeHandle handle = host::kInvalidHandle;
  host::FileId id;
  std::int64_t appendedFrom = 0;
};

// Replaces the landed file at `path`, in one step, by every byte of
// `original` followed by the bytes that a writer appended to the landed
// file until then, with the original's attributes. Replaced when another
// file took the name since the landing was judged: that file stays, and the
// original's bytes are left in a file of their own.
Restored restoreOriginal(const std::string& path, host::NativeHandle original,
                         const Landed& landed);

// Leaves every byte of `original` in a new file beside `path`, which is
// another file's name now, with the original's access.
Restored keepOriginalAside(const std::string& path, host::NativeHandle original);

} // namespace logsan
