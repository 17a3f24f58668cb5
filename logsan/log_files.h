#pragma once

// Which names of the folder are log files: regular files, not symbolic
// links, whose names end in ".orv" in any letter case; and the folder's log
// files as its listing shows them.

#include "common/host/file.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace logsan {

bool hasLogEnding(std::string_view name);

// True when `name` in the current folder is a log file.
bool isLogFile(const std::string& name);

// The number of log files in the current folder whose names `listed`, in
// byte order, lacks; hidden names (starting with ".") do not count. Nothing
// when the folder cannot be read.
std::optional<std::size_t> logFilesNotListed(std::span<const std::string> listed);

// The names of the log files of the current folder as the listing
// "dir *.orv /b" gives them, in no particular order: the log files whose
// names neither start with "." nor hold a control byte.
host::Result<std::vector<std::string>> listLogFiles();

// The file that each name of `names` denotes in the current folder now; a
// file of no device and number where it denotes none.
std::vector<host::FileId> filesNamed(std::span<const std::string> names);

} // namespace logsan
