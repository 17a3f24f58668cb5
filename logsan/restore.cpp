#include "logsan/restore.h"

#include "common/atomic_file.h"
#include "common/host/attributes.h"
#include "common/host/path.h"
#include "common/host/pending_file.h"

namespace logsan {

namespace {

using host::HostError;

// The name of a file that holds a log's original bytes: beside the log, and
// never taken for a log by a listing.
constexpr std::string_view kAsideMark = "original";

// Copies the bytes of `from` from `offset` to its end onto `to`; `end` is
// where the copy stopped reading. The original goes back whatever is
// requested meanwhile.
HostError copyFrom(host::NativeHandle from, std::int64_t offset, host::NativeHandle to,
                   bool appending, std::int64_t& end) {
  if (HostError error = host::seekTo(from, offset); error != HostError::None)
    return error;
  host::CopySide failed = host::CopySide::Source;
  HostError error = host::copyAll(
      from, to, host::CopyMode{.breakable = false, .flushFollows = true, .appending = appending},
      failed);
  if (error != HostError::None)
    return error;
  return host::positionOf(from, end);
}

} // namespace

Restored restoreOriginal(const std::string& path, host::NativeHandle original,
                         const Landed& landed) {
  rt::AtomicFile replacement;
  std::int64_t end = 0;
  HostError error = replacement.create(path);
  if (error == HostError::None && replacement.found() != landed.id)
    error = HostError::Replaced;
  if (error == HostError::None)
    error = copyFrom(original, 0, replacement.handle(), false, end);
  std::int64_t carried = landed.appendedFrom;
  if (error == HostError::None)
    error = copyFrom(landed.handle, landed.appendedFrom, replacement.handle(), false, carried);
  host::FileHandle replaced;
  if (error == HostError::None)
    error = replacement.commitOver(rt::AtomicFile::Durability::OnDevice, original, replaced);
  if (error == HostError::Replaced)
    return keepOriginalAside(path, original);
  if (error != HostError::None) {
    // Written whole, the new file holds every byte of the original.
    std::string leftAt = end > 0 ? replacement.keep(kAsideMark) : std::string();
    return {error, std::move(leftAt)};
  }
  // What a writer appended to the landed file while the new one was made
  // follows, after it; what it appends from now on goes to the new file.
  error = copyFrom(replaced.native(), carried, replacement.handle(), true, end);
  if (error == HostError::None)
    error = host::syncToDisk(replacement.handle());
  return {error, {}};
}

Restored keepOriginalAside(const std::string& path, host::NativeHandle original) {
  std::string directory = host::parentOf(path);
  std::string name(host::nameOf(path));
  host::PendingFile aside;
  std::int64_t end = 0;
  HostError error = aside.create(directory, host::joinPath(directory, "." + name + ".aside-"));
  if (error == HostError::None)
    error = copyFrom(original, 0, aside.handle(), false, end);
  if (error == HostError::None)
    error = host::shareAccess(original, aside.handle());
  if (error == HostError::None)
    error = host::syncToDisk(aside.handle());
  std::string kept;
  if (error == HostError::None)
    error =
        aside.keepAs(host::joinPath(directory, name + "." + std::string(kAsideMark) + "-"), kept);
  if (error == HostError::None)
    error = host::syncDirectory(directory);
  if (error != HostError::None && kept.empty())
    return {error, {}};
  return {HostError::Replaced, std::move(kept)};
}

} // namespace logsan
