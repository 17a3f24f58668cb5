// Held logs for POSIX hosts: the original keeps its name until the copy
// exchanges it away, and goes back the same way. Generic POSIX code, with
// the nameless files and the exchange of names of the new versions.

#include "common/host/held_file.h"

#include "common/host/attributes.h"
#include "common/host/held_names.h"
#include "common/host/path.h"
#include "common/host/pending_file.h"

namespace host {

namespace {

// Copies the bytes of `from` from `offset` to its end onto `to`; `end` is
// where the copy stopped reading. The original goes back whatever is
// requested meanwhile.
HostError copyFrom(NativeHandle from, std::int64_t offset, NativeHandle to, bool appending,
                   std::int64_t& end) {
  if (HostError error = seekTo(from, offset); error != HostError::None)
    return error;
  CopySide failed = CopySide::Source;
  HostError error = copyAll(
      from, to, CopyMode{.breakable = false, .flushFollows = true, .appending = appending}, failed);
  if (error != HostError::None)
    return error;
  return positionOf(from, end);
}

} // namespace

HeldFile::~HeldFile() = default;

HostError HeldFile::hold(const std::string& path) {
  path_ = path;
  return openExisting(path, Access::Read, file_);
}

HostError HeldFile::beforeCopy(std::string&) {
  return isSameFile(file_.native(), path_) ? HostError::None : HostError::Replaced;
}

HostError HeldFile::release() {
  return HostError::None;
}

HostError HeldFile::putBack(FileHandle landed, std::int64_t appendedFrom, std::string& keptAt) {
  std::string directory = parentOf(path_);
  PendingFile fresh;
  std::int64_t end = 0;
  HostError error = fresh.create(directory, hiddenPrefix(path_));
  // The lock tells a later writer of the same name that this file is still
  // being written.
  if (error == HostError::None)
    error = tryLock(fresh.handle());
  if (error == HostError::None)
    error = copyFrom(file_.native(), 0, fresh.handle(), false, end);
  bool whole = error == HostError::None;
  std::int64_t carried = appendedFrom;
  if (error == HostError::None && landed.isOpen())
    error = copyFrom(landed.native(), appendedFrom, fresh.handle(), false, carried);
  if (error == HostError::None)
    error = keepAttributes(file_.native(), fresh.handle());
  if (error == HostError::None)
    error = syncToDisk(fresh.handle());
  FileHandle replaced;
  if (error == HostError::None) {
    FileId id;
    error = landed.isOpen() ? identityOf(landed.native(), id) : HostError::None;
    if (error == HostError::None)
      error = landed.isOpen() ? fresh.replace(path_, id, replaced) : fresh.placeAt(path_);
  }
  if (error != HostError::None) {
    // Written whole, the new file holds every byte of the original.
    if (whole && fresh.keepAs(asidePrefix(path_), keptAt) != HostError::None)
      keptAt.clear();
    return error;
  }
  // What a writer appended to the landed file while the new one was made
  // follows, after it; what it appends from now on goes to the new file.
  if (replaced.isOpen())
    error = copyFrom(replaced.native(), carried, fresh.handle(), true, end);
  if (error == HostError::None)
    error = syncToDisk(fresh.handle());
  if (error == HostError::None)
    error = syncDirectory(directory);
  return error;
}

HostError HeldFile::keepAside(std::string& keptAt) {
  std::string directory = parentOf(path_);
  PendingFile aside;
  std::int64_t end = 0;
  HostError error = aside.create(directory, hiddenPrefix(path_));
  if (error == HostError::None)
    error = copyFrom(file_.native(), 0, aside.handle(), false, end);
  if (error == HostError::None)
    error = shareAccess(file_.native(), aside.handle());
  if (error == HostError::None)
    error = syncToDisk(aside.handle());
  if (error == HostError::None)
    error = aside.keepAs(asidePrefix(path_), keptAt);
  if (error == HostError::None)
    error = syncDirectory(directory);
  return error;
}

std::vector<LeftOriginal> recoverLeftOriginals(const std::string&) {
  return {};
}

} // namespace host
