#pragma once

// The work files of the tools: files that a run writes anew and that hold
// the lines of another file. Each is as private as that file: it gives
// nobody access that the file whose lines it holds does not give.

#include "common/host/handle.h"

#include <string_view>

namespace rt {

// The copy of the file that linedrop filters.
inline constexpr std::string_view kStagingCopy = "LINEDROP.inp";

// Puts an empty file with the access of the file on `model` at the name of
// the work file `name`, in place of the file there (a missing one is
// made). A name that is not a regular file this process may write (a
// symbolic link, a FIFO, a read-only file) is left as it is: the step that
// writes it refuses it then.
void prepareWorkFile(std::string_view name, host::NativeHandle model);
// The same with the model named; nothing is done when it cannot be opened.
void prepareWorkFile(std::string_view name, std::string_view modelName);

// Takes from the file `name` any access that the file `modelName` does not
// give. False when that cannot be done.
[[nodiscard]] bool limitAccessTo(std::string_view name, std::string_view modelName);

} // namespace rt
