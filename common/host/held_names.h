#pragma once

// The names of the files written beside a file, the same on every host: a
// new version still being written is hidden (".NAME.copy-XXXXXX") and never
// taken for a log by a listing; a file that keeps an original's bytes is in
// plain view. Every writer of such a name and every clean-up of those left
// behind go by these definitions.

#include "common/host/path.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The unique ending of such a name: this many letters and digits.
inline constexpr std::size_t kUniqueLength = 6;

// What follows the log's name in the name of a file that keeps its
// original, before the unique ending.
inline constexpr std::string_view kKeptOriginalMarker = ".original-";

namespace detail {
inline constexpr std::string_view kHiddenStart = ".";
inline constexpr std::string_view kHiddenMarker = ".copy-";
} // namespace detail

// What the name of a new version of the file at `path`, written beside it,
// begins with.
inline std::string hiddenPrefix(const std::string& path) {
  return joinPath(parentOf(path), std::string(detail::kHiddenStart) + std::string(nameOf(path)) +
                                      std::string(detail::kHiddenMarker));
}

// The name of the file whose new version the entry `entry` of a folder
// was, when it is such a hidden name.
inline std::optional<std::string_view> hiddenCopyTarget(std::string_view entry) {
  std::size_t framing = detail::kHiddenStart.size() + detail::kHiddenMarker.size() + kUniqueLength;
  if (entry.size() <= framing || !entry.starts_with(detail::kHiddenStart))
    return std::nullopt;
  std::string_view rest = entry.substr(detail::kHiddenStart.size());
  rest.remove_suffix(kUniqueLength);
  if (!rest.ends_with(detail::kHiddenMarker))
    return std::nullopt;
  rest.remove_suffix(detail::kHiddenMarker.size());
  return rest;
}

// What the name of a file that keeps the original of the log at `path`
// begins with.
inline std::string asidePrefix(const std::string& path) {
  return path + std::string(kKeptOriginalMarker);
}

// The log's name when `name`, a name in a folder, is that of a file that
// keeps the log's original beside it; empty otherwise.
inline std::string_view originalKeptFor(std::string_view name) {
  std::size_t marker = name.size() - std::min(name.size(), kUniqueLength);
  std::string_view ending = name.substr(marker);
  if (marker < kKeptOriginalMarker.size() + 1 || ending.size() != kUniqueLength ||
      !std::all_of(ending.begin(), ending.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }) ||
      name.substr(0, marker).substr(marker - kKeptOriginalMarker.size()) != kKeptOriginalMarker)
    return {};
  return name.substr(0, marker - kKeptOriginalMarker.size());
}

} // namespace host
