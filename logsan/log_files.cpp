/*
 * Decides by ending and kind of entry whether a name is a log file, and counts those in the
 * current folder that a given list lacks.
 */
#include "logsan/log_files.h"

#include "common/host/file.h"
#include "common/letter_case.h"

#include <algorithm>
#include <vector>

namespace logsan {

namespace {
constexpr std::string_view kEnding = ".orv";
}

bool hasLogEnding(std::string_view name) {
  // The length test comes first: for a shorter name the subtraction would wrap and `substr` would
  // throw.
  return name.size() >= kEnding.size() &&
         rt::equalIgnoringCase(name.substr(name.size() - kEnding.size()), kEnding);
}

bool isLogFile(const std::string& name) {
  return hasLogEnding(name) && host::entryKind(host::resolveName(name)) == host::EntryKind::Regular;
}

std::optional<std::size_t> logFilesNotListed(std::span<const std::string> listed) {
  std::vector<std::string> names;
  if (host::listDirectory(".", names) != host::HostError::None)
    return std::nullopt;
  return static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [&](const std::string& name) {
        // The host is asked for the entry's kind only once the name itself qualifies. The binary
        // search relies on `listed` being sorted.
        return !name.starts_with('.') && hasLogEnding(name) &&
               host::entryKind(name) == host::EntryKind::Regular &&
               !std::binary_search(listed.begin(), listed.end(), name);
      }));
}

} // namespace logsan
