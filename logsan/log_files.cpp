/*
 * Finds log files in the current directory by name ending and entry kind, and looks up the
 * identities of named files. The ending is tested before the kind, so the host is asked only about
 * names that match.
 */
#include "logsan/log_files.h"

#include "common/file_name.h"
#include "common/letter_case.h"

#include <algorithm>

namespace logsan {

namespace {
constexpr std::string_view kEnding = ".orv";
}

bool hasLogEnding(std::string_view name) {
  // The size test keeps the start of substr from wrapping below zero; a name that is just the
  // ending passes.
  return name.size() >= kEnding.size() &&
         rt::equalIgnoringCase(name.substr(name.size() - kEnding.size()), kEnding);
}

bool isLogFile(const std::string& name) {
  return hasLogEnding(name) && host::entryKind(host::resolveName(name)) == host::EntryKind::Regular;
}

// `listed` must be sorted in ascending string order, as the binary search relies on it.
std::optional<std::size_t> logFilesNotListed(std::span<const std::string> listed) {
  host::Result<std::vector<std::string>> names = host::listDirectory(".");
  if (!names)
    return std::nullopt;
  return static_cast<std::size_t>(
      std::count_if(names->begin(), names->end(), [&](const std::string& name) {
        return !name.starts_with('.') && hasLogEnding(name) &&
               host::entryKind(name) == host::EntryKind::Regular &&
               !std::binary_search(listed.begin(), listed.end(), name);
      }));
}

host::Result<std::vector<std::string>> listLogFiles() {
  host::Result<std::vector<std::string>> names = host::listDirectory(".");
  if (!names)
    return names;
  std::erase_if(*names, [](const std::string& name) {
    return !rt::isListedName(name) || !hasLogEnding(name) ||
           host::entryKind(name) != host::EntryKind::Regular;
  });
  return names;
}

std::vector<host::FileId> filesNamed(std::span<const std::string> names) {
  // Entry i belongs to names[i]. A name whose identity cannot be had keeps a default FileId, so
  // later entries do not shift.
  std::vector<host::FileId> files(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (host::Result<host::FileId> id = host::identityAt(rt::hostFileName(names[i])))
      files[i] = *id;
  }
  return files;
}

} // namespace logsan
