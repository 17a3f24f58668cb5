#pragma once

// The names that a hold gives the files it writes beside a log, the same
// on every host: a file still being written is hidden and never taken for
// a log by a listing; one that keeps an original's bytes is in plain view.

#include "common/host/path.h"

#include <string>

namespace host {

// What the name of a file being written beside the log at `path` begins
// with.
inline std::string hiddenPrefix(const std::string& path) {
  return joinPath(parentOf(path), "." + std::string(nameOf(path)) + ".copy-");
}

// What the name of a file that keeps the original of the log at `path`
// begins with.
inline std::string asidePrefix(const std::string& path) {
  return path + ".original-";
}

} // namespace host
