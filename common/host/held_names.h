#pragma once

// The names that a hold gives the files it writes beside a log, the same
// on every host: a file still being written is hidden and never taken for
// a log by a listing; one that keeps an original's bytes is in plain view.

#include "common/host/path.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace host {

// What follows the log's name in the name of a file that keeps its
// original, before a unique ending of letters and digits.
inline constexpr std::string_view kKeptOriginalMarker = ".original-";
inline constexpr std::size_t kUniqueEndingLength = 6;

// What the name of a file being written beside the log at `path` begins
// with.
inline std::string hiddenPrefix(const std::string& path) {
  return joinPath(parentOf(path), "." + std::string(nameOf(path)) + ".copy-");
}

// What the name of a file that keeps the original of the log at `path`
// begins with.
inline std::string asidePrefix(const std::string& path) {
  return path + std::string(kKeptOriginalMarker);
}

// The log's name when `name`, a name in a folder, is that of a file that
// keeps the log's original beside it; empty otherwise.
inline std::string_view originalKeptFor(std::string_view name) {
  std::size_t marker = name.size() - std::min(name.size(), kUniqueEndingLength);
  std::string_view ending = name.substr(marker);
  if (marker < kKeptOriginalMarker.size() + 1 || ending.size() != kUniqueEndingLength ||
      !std::all_of(ending.begin(), ending.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }) ||
      name.substr(0, marker).substr(marker - kKeptOriginalMarker.size()) != kKeptOriginalMarker)
    return {};
  return name.substr(0, marker - kKeptOriginalMarker.size());
}

} // namespace host
