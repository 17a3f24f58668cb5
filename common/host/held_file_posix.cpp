// Held logs for POSIX hosts: the original keeps its name until the copy
// exchanges it away, and goes back the same way. Generic POSIX code, with
// the nameless files and the exchange of names of the new versions, and
// Linux's leases where the host has them.

#include "common/host/held_file.h"

#include "common/host/attributes.h"
#include "common/host/errno_posix.h"
#include "common/host/held_names.h"
#include "common/host/path.h"
#include "common/host/pending_file.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Busy when another program has the file on `held` (open for reading only)
// open for writing: Linux grants a read lease only while no one has. The
// lease is given back at once. Where none can be had (a process that
// neither owns the file nor may take leases, a file system without them),
// the host cannot tell, and nothing is refused.
HostError refuseOpenWriters(NativeHandle held) {
#if defined(F_SETLEASE) && defined(F_SETSIG)
  // An open for writing in the moment the lease is held breaks it with a
  // signal: one that by default does nothing.
  if (::fcntl(held, F_SETSIG, SIGURG) != 0)
    return HostError::None;
  if (::fcntl(held, F_SETLEASE, F_RDLCK) != 0)
    return errno == EAGAIN ? HostError::Busy : HostError::None;
  static_cast<void>(::fcntl(held, F_SETLEASE, F_UNLCK)); // also ends with the handle
#else
  static_cast<void>(held);
#endif
  return HostError::None;
}

// Gives `kept`, a file of this process that keeps the bytes of `original`,
// the original's owner and group where this process may give a file away,
// and no access that the original does not give.
HostError giveOriginalsOwner(NativeHandle original, NativeHandle kept) {
  struct stat st {};
  if (::fstat(original, &st) != 0)
    return fromErrno(errno);
  // Only a privileged process may give a file away; otherwise it stays
  // this process's, with the access of the original at most.
  if (::fchown(kept, st.st_uid, st.st_gid) != 0 && errno != EPERM)
    return fromErrno(errno);
  return shareAccess(original, kept);
}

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
  if (HostError error = openExisting(path, Access::Read, file_); error != HostError::None)
    return error;
  return refuseOpenWriters(file_.native());
}

HostError HeldFile::beforeCopy(std::string&) {
  if (!isSameFile(file_.native(), path_))
    return HostError::Replaced;
  return refuseOpenWriters(file_.native());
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
    // Another program's file that took the name and could not be given it
    // back lies aside; the original bears the name.
    if (!fresh.displaced().empty()) {
      displaced_ = fresh.displaced();
      error = HostError::None;
    }
  }
  if (error != HostError::None) {
    // Written whole, the new file holds every byte of the original, and is
    // the original owner's to read.
    if (whole) {
      static_cast<void>(giveOriginalsOwner(file_.native(), fresh.handle())); // else narrower
      if (fresh.keepAs(asidePrefix(path_), keptAt) != HostError::None)
        keptAt.clear();
    }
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
    error = giveOriginalsOwner(file_.native(), aside.handle());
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
