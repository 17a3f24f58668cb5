#include "logsan/restore.h"

#include "common/atomic_file.h"

namespace logsan {

namespace {

host::HostError copyFrom(host::NativeHandle from, std::int64_t offset, host::NativeHandle to) {
  if (host::HostError error = host::seekTo(from, offset); error != host::HostError::None)
    return error;
  host::CopySide failed = host::CopySide::Source;
  // The original goes back whatever is requested meanwhile.
  return host::copyAll(from, to, host::CopyMode{.breakable = false, .flushFollows = true}, failed);
}

} // namespace

Restored restoreOriginal(const std::string& path, host::NativeHandle original,
                         host::NativeHandle appended, std::int64_t appendedFrom) {
  using host::HostError;
  rt::AtomicFile replacement;
  host::FileAttributes attributes;
  HostError error = replacement.create(path);
  if (error == HostError::None)
    error = copyFrom(original, 0, replacement.handle());
  if (error == HostError::None && appended != host::kInvalidHandle)
    error = copyFrom(appended, appendedFrom, replacement.handle());
  if (error == HostError::None)
    error = host::attributesOf(original, attributes);
  if (error != HostError::None)
    return {error, {}};
  error = replacement.commit(attributes, rt::AtomicFile::Durability::OnDevice);
  if (error == HostError::None)
    return {};
  // The temporary file holds every byte. When only the directory entry
  // could not be forced to the device, it already replaced the log.
  std::string leftAt = replacement.keep();
  return leftAt.empty() ? Restored{} : Restored{error, std::move(leftAt)};
}

} // namespace logsan
