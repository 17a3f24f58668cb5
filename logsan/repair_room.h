#pragma once

// The room that a repair takes on the disk. Beside the log it writes the
// sorter's output, linedrop's copy and output, and the new version of the
// log, each about the size of the log; a sort that does not fit the
// sorter's memory budget writes the log's lines once more into the folder
// for temporary files.

#include <cstdint>
#include <optional>
#include <string>

namespace logsan {

// Why a repair of the log at `path`, of `size` bytes, would not fit: the
// reason of its refusal, with the room it needs and the room there is.
// Nothing when it fits, or when the host cannot tell the room. The work
// files of an earlier repair, which this one replaces, count as room.
std::optional<std::string> lackOfRoom(const std::string& path, std::int64_t size);

// True when the file system of the log at `path` has less room left than
// `size` bytes: a step of a repair of a log of that size that failed may
// have failed for want of room.
bool isShortOfRoom(const std::string& path, std::int64_t size);

} // namespace logsan
