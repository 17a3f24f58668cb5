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
Result<void> refuseOpenWriters(NativeHandle held) {
#if defined(F_SETLEASE) && defined(F_SETSIG)
  // An open for writing in the moment the lease is held breaks it with a
  // signal: one that by default does nothing.
  if (::fcntl(held, F_SETSIG, SIGURG) != 0)
    return {};
  if (::fcntl(held, F_SETLEASE, F_RDLCK) != 0) {
    if (errno == EAGAIN) // another program has it open for writing: Busy
      return fromErrno(errno);
    return {};
  }
  static_cast<void>(::fcntl(held, F_SETLEASE, F_UNLCK)); // also ends with the handle
#else
  static_cast<void>(held);
#endif
  return {};
}

// Gives `kept`, a file of this process that keeps the bytes of `original`,
// the original's owner and group where this process may give a file away,
// and no access that the original does not give.
Result<void> giveOriginalsOwner(NativeHandle original, NativeHandle kept) {
  struct stat st {};
  if (::fstat(original, &st) != 0)
    return fromErrno(errno);
  // Only a privileged process may give a file away; otherwise it stays
  // this process's, with the access of the original at most.
  if (::fchown(kept, st.st_uid, st.st_gid) != 0 && errno != EPERM)
    return fromErrno(errno);
  return shareAccess(original, kept);
}

// Copies the bytes of `from` from `offset` to its end onto `to` and gives
// where the copy stopped reading. The original goes back whatever is
// requested meanwhile.
Result<std::int64_t> copyFrom(NativeHandle from, std::int64_t offset, NativeHandle to,
                              bool appending) {
  RETURN_IF_ERROR(seekTo(from, offset));
  if (Result<void, CopyError> copied = copyAll(
          from, to, CopyMode{.breakable = false, .flushFollows = true, .appending = appending});
      !copied)
    return copied.error().error;
  return positionOf(from);
}

// A put-back's new file once it bears the name: the file it took the name
// from (not open where the name was free), and how far the landed file's
// bytes were carried into it.
struct Placed {
  FileHandle replaced;
  std::int64_t carried = 0;
};

// Gives `fresh`, which holds the bytes of `original`, the bytes that
// `landed` holds from `appendedFrom` on and every attribute of the
// original, and puts it at `path` in place of `landed` (not open: at the
// free name).
Result<Placed> placeOriginal(PendingFile& fresh, NativeHandle original, const std::string& path,
                             const FileHandle& landed, std::int64_t appendedFrom) {
  Placed placed;
  placed.carried = appendedFrom;
  if (landed.isOpen()) {
    Result<std::int64_t> carried = copyFrom(landed.native(), appendedFrom, fresh.handle(), false);
    if (!carried)
      return carried.error();
    placed.carried = *carried;
  }
  RETURN_IF_ERROR(keepAttributes(original, fresh.handle()));
  RETURN_IF_ERROR(syncToDisk(fresh.handle()));
  if (!landed.isOpen()) {
    RETURN_IF_ERROR(fresh.placeAt(path));
    return placed;
  }
  Result<FileId> id = identityOf(landed.native());
  if (!id)
    return id.error();
  Result<FileHandle> replaced = fresh.replace(path, *id);
  if (!replaced)
    return replaced.error();
  placed.replaced = std::move(*replaced);
  return placed;
}

} // namespace

HeldFile::~HeldFile() = default;

Result<void> HeldFile::hold(const std::string& path) {
  path_ = path;
  Result<FileHandle> opened = openExisting(path, Access::Read);
  if (!opened)
    return opened.error();
  file_ = std::move(*opened);
  return refuseOpenWriters(file_.native());
}

Result<void> HeldFile::beforeCopy() {
  kept_.clear();
  if (!isSameFile(file_.native(), path_))
    return ErrorKind::Replaced;
  return refuseOpenWriters(file_.native());
}

Result<void> HeldFile::release() {
  return {};
}

Result<void> HeldFile::putBack(FileHandle landed, std::int64_t appendedFrom) {
  kept_.clear();
  std::string directory = parentOf(path_);
  PendingFile fresh;
  RETURN_IF_ERROR(fresh.create(directory, hiddenPrefix(path_)));
  // The lock tells a later writer of the same name that this file is still
  // being written.
  RETURN_IF_ERROR(tryLock(fresh.handle()));
  if (Result<std::int64_t> copied = copyFrom(file_.native(), 0, fresh.handle(), false); !copied)
    return copied.error();
  Result<Placed> placed = placeOriginal(fresh, file_.native(), path_, landed, appendedFrom);
  if (!fresh.displaced().empty()) {
    // Another program's file that took the name and could not be given it
    // back lies aside; the original bears the name.
    displaced_ = fresh.displaced();
  } else if (!placed) {
    // Written whole, the new file holds every byte of the original, and is
    // the original owner's to read.
    static_cast<void>(giveOriginalsOwner(file_.native(), fresh.handle())); // else narrower
    if (Result<std::string> kept = fresh.keepAs(asidePrefix(path_)))
      kept_ = std::move(*kept);
    return placed.error();
  }
  // What a writer appended to the landed file while the new one was made
  // follows, after it; what it appends from now on goes to the new file.
  if (placed && placed->replaced.isOpen()) {
    if (Result<std::int64_t> appended =
            copyFrom(placed->replaced.native(), placed->carried, fresh.handle(), true);
        !appended)
      return appended.error();
  }
  RETURN_IF_ERROR(syncToDisk(fresh.handle()));
  return syncDirectory(directory);
}

Result<std::string> HeldFile::keepAside() {
  std::string directory = parentOf(path_);
  PendingFile aside;
  RETURN_IF_ERROR(aside.create(directory, hiddenPrefix(path_)));
  RETURN_IF_ERROR(copyFrom(file_.native(), 0, aside.handle(), false));
  RETURN_IF_ERROR(giveOriginalsOwner(file_.native(), aside.handle()));
  RETURN_IF_ERROR(syncToDisk(aside.handle()));
  Result<std::string> kept = aside.keepAs(asidePrefix(path_));
  if (!kept)
    return kept.error();
  RETURN_IF_ERROR(syncDirectory(directory));
  return kept;
}

std::vector<LeftOriginal> recoverLeftOriginals(const std::string&) {
  return {};
}

} // namespace host
