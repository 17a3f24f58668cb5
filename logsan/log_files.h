#pragma once

// Which names of the folder are log files: regular files, not symbolic
// links, whose names end in ".orv" in any letter case.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace logsan {

bool hasLogEnding(std::string_view name);

// True when `name` in the current folder is a log file.
bool isLogFile(const std::string& name);

// The number of log files in the current folder whose names `listed`, in
// byte order, lacks; hidden names (starting with ".") do not count. Nothing
// when the folder cannot be read.
std::optional<std::size_t> logFilesNotListed(std::span<const std::string> listed);

} // namespace logsan
