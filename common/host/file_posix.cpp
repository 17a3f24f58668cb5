// File services for POSIX hosts. Generic POSIX code, and Linux's copy in
// the kernel where the host has it.

#include "common/host/file.h"

#include "common/host/errno_posix.h"
#include "common/host/path.h"
#include "common/host/signals.h"
#include "common/letter_case.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace host {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // As on destruction: a file whose close matters is closed explicitly.
    static_cast<void>(close());
    native_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  // A destructor has no one to tell; a file whose close matters (one that
  // was written) is closed explicitly first, and that close is checked.
  static_cast<void>(close());
}

HostError FileHandle::close() {
  if (native_ < 0)
    return HostError::None;
  int fd = release();
  // The descriptor is released even when close reports an error.
  if (::close(fd) != 0 && errno != EINTR)
    return fromErrno(errno);
  return HostError::None;
}

NativeHandle standardInput() {
  return STDIN_FILENO;
}
NativeHandle standardOutput() {
  return STDOUT_FILENO;
}
NativeHandle standardError() {
  return STDERR_FILENO;
}

namespace {

int openFlags(Access access) {
  switch (access) {
  case Access::Read:
    return O_RDONLY;
  case Access::Write:
    return O_WRONLY;
  case Access::ReadWrite:
    return O_RDWR;
  }
  return O_RDONLY;
}

HostError openWith(const std::string& path, int flags, FileHandle& out, mode_t mode = 0666) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) {
      out = FileHandle(fd);
      return HostError::None;
    }
    if (errno != EINTR)
      return fromErrno(errno);
  }
}

// A missing file tells apart a missing directory on its path.
HostError refineNotFound(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0)
    return HostError::NotFound;
  struct stat st {};
  std::string directory = path.substr(0, slash);
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return HostError::PathNotFound;
  return HostError::NotFound;
}

} // namespace

namespace {

// Refuses a name that exists as anything but a regular file, before it is
// opened: opening a device may have effects of its own. `follow` says
// whether a symbolic link counts as what it points to.
HostError refuseIrregular(const std::string& path, bool follow) {
  struct stat st {};
  int result = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result != 0)
    return errno == ENOENT ? HostError::None : fromErrno(errno);
  return S_ISREG(st.st_mode) ? HostError::None : HostError::AccessDenied;
}

// Opens without waiting for the peer of a FIFO or a device, and keeps the
// handle for a regular file only; the check on the open handle also holds
// when the name changed since it was looked at.
HostError openRegular(const std::string& path, int flags, FileHandle& out) {
  FileHandle opened;
  HostError error = openWith(path, flags | O_NONBLOCK | O_NOCTTY, opened);
  if (error == HostError::NotFound)
    return refineNotFound(path);
  if (error != HostError::None)
    return error;
  struct stat st {};
  if (::fstat(opened.native(), &st) != 0)
    return fromErrno(errno);
  if (!S_ISREG(st.st_mode))
    return HostError::AccessDenied;
  int status = ::fcntl(opened.native(), F_GETFL);
  if (status < 0 || ::fcntl(opened.native(), F_SETFL, status & ~O_NONBLOCK) != 0)
    return fromErrno(errno);
  out = std::move(opened);
  return HostError::None;
}

} // namespace

HostError openExisting(const std::string& path, Access access, FileHandle& out) {
  if (HostError error = refuseIrregular(path, false); error != HostError::None)
    return error;
  return openRegular(path, openFlags(access) | O_NOFOLLOW, out);
}

namespace {

// Links followed at the most, as the kernel follows them.
constexpr int kMostLinks = 40;

bool isTrustedOwner(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// The target of the link at `path`, which must belong to this process's
// user or to root: the link is pinned before its owner is looked at, so
// that the target read is that link's.
HostError trustedTarget(const std::string& path, std::string& target) {
  FileHandle link;
  if (HostError error = openWith(path, O_PATH | O_NOFOLLOW, link); error != HostError::None)
    return error;
  struct stat st {};
  if (::fstat(link.native(), &st) != 0)
    return fromErrno(errno);
  if (!S_ISLNK(st.st_mode) || !isTrustedOwner(st.st_uid))
    return HostError::AccessDenied;
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  ssize_t got = ::readlinkat(link.native(), "", text.data(), text.size());
  if (got < 0)
    return fromErrno(errno);
  if (static_cast<std::size_t>(got) >= text.size())
    return HostError::Replaced; // the link grew since it was looked at
  text.resize(static_cast<std::size_t>(got));
  target = text.starts_with('/') ? text : joinPath(parentOf(path), text);
  return HostError::None;
}

// Opens for reading, following each link of a chain at the end of the path
// only when it belongs to this process's user or to root.
HostError openThroughTrustedLinks(const std::string& path, FileHandle& out) {
  std::string current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0)
      return errno == ENOENT ? refineNotFound(current) : fromErrno(errno);
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode))
        return HostError::AccessDenied;
      // A link that took the name since stays unfollowed.
      return openRegular(current, O_RDONLY | O_NOFOLLOW, out);
    }
    std::string target;
    if (HostError error = trustedTarget(current, target); error != HostError::None)
      return error;
    current = std::move(target);
  }
  return HostError::AccessDenied;
}

} // namespace

HostError openForReading(const std::string& path, FinalLink link, FileHandle& out) {
  switch (link) {
  case FinalLink::Refused:
    break;
  case FinalLink::FollowedWhenTrusted:
    return openThroughTrustedLinks(path, out);
  case FinalLink::Followed:
    if (HostError error = refuseIrregular(path, true); error != HostError::None)
      return error;
    return openRegular(path, O_RDONLY, out);
  }
  return openExisting(path, Access::Read, out);
}

HostError createEmpty(const std::string& path) {
  FileHandle created;
  HostError error = openWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, created);
  if (error == HostError::NotFound)
    return refineNotFound(path);
  if (error != HostError::None)
    return error;
  return created.close();
}

HostError openWritable(const std::string& path, FileHandle& out) {
  if (HostError error = refuseIrregular(path, false); error != HostError::None)
    return error;
  return openRegular(path, O_WRONLY | O_CREAT | O_NOFOLLOW, out);
}

HostError openAppending(const std::string& path, FileHandle& out) {
  if (HostError error = refuseIrregular(path, false); error != HostError::None)
    return error;
  return openRegular(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, out);
}

HostError openNullDevice(Access access, FileHandle& out) {
  return openWith("/dev/null", access == Access::Read ? O_RDONLY : O_WRONLY, out);
}

bool isSameFile(NativeHandle handle, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(handle, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool isSameFile(NativeHandle a, NativeHandle b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

namespace {

FileId idFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

HostError identityOf(NativeHandle handle, FileId& id) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  id = idFrom(st);
  return HostError::None;
}

HostError identityAt(const std::string& path, FileId& id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return fromErrno(errno);
  id = idFrom(st);
  return HostError::None;
}

HostError whileAlone(NativeHandle file, const std::function<HostError()>& change) {
#if defined(F_SETLEASE)
  // The kernel grants a write lease only while no other descriptor of the
  // file is open, and holds every new open back until the lease ends. It
  // tells the holder of such an open by SIGIO, which would end this
  // process: the signal is ignored while the lease lasts.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  if (::sigaction(SIGIO, &ignore, &previous) != 0)
    return fromErrno(errno);
  HostError result = HostError::Busy;
  if (::fcntl(file, F_SETLEASE, F_WRLCK) == 0) {
    result = change();
    static_cast<void>(::fcntl(file, F_SETLEASE, F_UNLCK)); // it ends with the descriptor anyway
  }
  ::sigaction(SIGIO, &previous, nullptr);
  return result;
#else
  static_cast<void>(file);
  static_cast<void>(change);
  return HostError::Busy;
#endif
}

HostError syncDirectory(const std::string& path) {
  FileHandle directory;
  if (HostError error = openWith(path, O_RDONLY | O_DIRECTORY, directory); error != HostError::None)
    return error;
  if (HostError error = syncToDisk(directory.native()); error != HostError::None)
    return error;
  return directory.close();
}

HostError tryLock(NativeHandle handle) {
  for (;;) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
      return HostError::None;
    if (errno != EINTR)
      return errno == EWOULDBLOCK ? HostError::Busy : fromErrno(errno);
  }
}

HostError lockDirectory(const std::string& path, FileHandle& out) {
  FileHandle directory;
  if (HostError error = openWith(path, O_RDONLY | O_DIRECTORY, directory); error != HostError::None)
    return error;
  if (HostError error = tryLock(directory.native()); error != HostError::None)
    return error;
  out = std::move(directory);
  return HostError::None;
}

bool waitUntilReadable(NativeHandle handle) {
  // A break that arrives just before poll starts is seen after this long.
  constexpr int kBreakLatencyMs = 100;
  pollfd input{handle, POLLIN, 0};
  for (;;) {
    if (breakRequested())
      return false;
    int ready = ::poll(&input, 1, kBreakLatencyMs);
    if (ready > 0 || (ready < 0 && errno != EINTR))
      return true;
  }
}

HostError readSome(NativeHandle handle, std::span<char> buffer, std::size_t& got) {
  for (;;) {
    ssize_t n = ::read(handle, buffer.data(), buffer.size());
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return HostError::None;
    }
    if (errno != EINTR) {
      got = 0;
      return fromErrno(errno);
    }
  }
}

HostError writeAll(NativeHandle handle, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0)
      return HostError::DiskFull;
    if (errno != EINTR)
      return fromErrno(errno);
  }
  return HostError::None;
}

HostError seekTo(NativeHandle handle, std::int64_t offset) {
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0)
    return fromErrno(errno);
  return HostError::None;
}

HostError positionOf(NativeHandle handle, std::int64_t& offset) {
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0)
    return fromErrno(errno);
  offset = static_cast<std::int64_t>(at);
  return HostError::None;
}

HostError lengthOf(NativeHandle handle, std::int64_t& length) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  length = static_cast<std::int64_t>(st.st_size);
  return HostError::None;
}

HostError truncateAt(NativeHandle handle, std::int64_t length) {
  if (::ftruncate(handle, static_cast<off_t>(length)) != 0)
    return fromErrno(errno);
  return HostError::None;
}

HostError syncToDisk(NativeHandle handle) {
  if (::fsync(handle) != 0 && errno != EINVAL)
    return fromErrno(errno);
  return HostError::None;
}

void reserveSpace(NativeHandle handle, std::int64_t bytes) {
#if defined(__linux__)
  if (bytes > 0)
    static_cast<void>(::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)));
#else
  static_cast<void>(handle);
  static_cast<void>(bytes);
#endif
}

namespace {

// Creates a new file with a unique name that starts with `prefix` (a path
// and the beginning of a name) and opens it for reading and writing.
HostError createUnique(const std::string& prefix, std::string& path, FileHandle& out) {
  std::string pattern = prefix + "XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    HostError error = fromErrno(errno);
    return error == HostError::NotFound ? refineNotFound(pattern) : error;
  }
  path = pattern;
  out = FileHandle(fd);
  return HostError::None;
}

} // namespace

HostError createNameless(const std::string& directory, FileHandle& out) {
#if defined(O_TMPFILE)
  // Any refusal (a file system without nameless files among them) is left
  // to the named file, which reports a missing or refused folder as well.
  if (openWith(directory, O_TMPFILE | O_RDWR, out, 0600) == HostError::None)
    return HostError::None;
#endif
  std::string path;
  FileHandle named;
  if (HostError error = createUnique(joinPath(directory, ".nameless-"), path, named);
      error != HostError::None)
    return error;
  if (::unlink(path.c_str()) != 0)
    return fromErrno(errno);
  out = std::move(named);
  return HostError::None;
}

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The spelling of `name` inside `directory` that matches ignoring case, or
// an empty string. Several matches: the smallest in byte order, so that the
// choice does not depend on the order of the directory.
std::string findIgnoringCase(const std::string& directory, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()),
                                          &::closedir);
  if (!dir)
    return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view candidate(entry->d_name);
    if (rt::equalIgnoringCase(candidate, name) && (best.empty() || candidate < best))
      best = candidate;
  }
  return best;
}

} // namespace

std::string resolveName(std::string_view path) {
  std::string resolved;
  bool missing = false; // once a part is missing, the rest is kept as given
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::size_t stop = slash == std::string_view::npos ? path.size() : slash;
    std::string_view part = path.substr(start, stop - start);
    if (missing || part.empty() || part == "." || part == ".." ||
        exists(resolved + std::string(part))) {
      resolved += part;
    } else if (std::string match = findIgnoringCase(resolved, part); !match.empty()) {
      resolved += match;
    } else {
      resolved += part;
      missing = true;
    }
    if (slash == std::string_view::npos)
      return resolved;
    resolved += '/';
    start = slash + 1;
  }
}

std::string absolutePath(std::string_view path) {
  std::string full;
  if (path.empty() || path.front() != '/') {
    std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), &std::free);
    full = cwd ? cwd.get() : ".";
    full += '/';
  }
  full += path;
  std::vector<std::string_view> parts;
  std::string_view rest(full);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string normal;
  for (std::string_view part : parts) {
    normal += '/';
    normal += part;
  }
  return normal.empty() ? "/" : normal;
}

EntryKind entryKind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return EntryKind::Missing;
  if (S_ISREG(st.st_mode))
    return EntryKind::Regular;
  if (S_ISDIR(st.st_mode))
    return EntryKind::Directory;
  if (S_ISLNK(st.st_mode))
    return EntryKind::Link;
  return EntryKind::Other;
}

HostError factsAt(const std::string& path, EntryFacts& facts) {
  facts = {};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? HostError::None : fromErrno(errno);
  facts.kind = S_ISREG(st.st_mode)   ? EntryKind::Regular
               : S_ISDIR(st.st_mode) ? EntryKind::Directory
               : S_ISLNK(st.st_mode) ? EntryKind::Link
                                     : EntryKind::Other;
  facts.id = idFrom(st);
  facts.own = st.st_uid == ::geteuid();
  return HostError::None;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HostError roomAt(const std::string& path, Room& room) {
  struct statvfs fs {};
  struct stat st {};
  if (::statvfs(path.c_str(), &fs) != 0 || ::stat(path.c_str(), &st) != 0)
    return fromErrno(errno);
  room.device = static_cast<std::uint64_t>(st.st_dev);
  room.free = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
  return HostError::None;
}

HostError listDirectory(const std::string& path, std::vector<std::string>& names) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.empty() ? "." : path.c_str()),
                                          &::closedir);
  if (!dir)
    return fromErrno(errno);
  names.clear();
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  return errno != 0 ? fromErrno(errno) : HostError::None;
}

namespace {

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 +
         static_cast<std::int64_t>(time.tv_nsec);
}

FileStamp stampFrom(const struct stat& st) {
  return {static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

} // namespace

HostError stampOf(const std::string& path, FileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return fromErrno(errno);
  stamp = stampFrom(st);
  return HostError::None;
}

HostError stampOf(NativeHandle handle, FileStamp& stamp) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  stamp = stampFrom(st);
  return HostError::None;
}

HostError removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0)
    return fromErrno(errno);
  return HostError::None;
}

namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;
// The kernel copies this much between two looks at a break request.
constexpr std::size_t kKernelCopyStep = std::size_t{16} << 20;

// Starts writing the bytes just copied to the device, so that the flush
// that follows a copy finds most of them written. Only a hint: a target
// that cannot take it (the null device) is copied all the same.
void startWriteback(NativeHandle handle, std::int64_t offset, std::int64_t length) {
#if defined(__linux__)
  static_cast<void>(::sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE));
#else
  static_cast<void>(handle);
  static_cast<void>(offset);
  static_cast<void>(length);
#endif
}

// The kernel's own copy, without passing the bytes through this process.
// Stops at the end of the source, at a break request, or when the kernel
// cannot copy between these files (then `unsupported` is set and the rest
// is for the plain copy).
HostError kernelCopy(NativeHandle from, NativeHandle to, CopyMode mode, bool& unsupported,
                     CopySide& failed) {
#if !defined(__linux__)
  static_cast<void>(from);
  static_cast<void>(to);
  static_cast<void>(mode);
  static_cast<void>(failed);
  unsupported = true;
  return HostError::None;
#else
  for (;;) {
    if (mode.breakable && breakRequested())
      return HostError::Interrupted;
    off_t at = mode.flushFollows ? ::lseek(to, 0, SEEK_CUR) : -1;
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kKernelCopyStep, 0);
    if (n == 0)
      return HostError::None;
    if (n > 0) {
      if (at >= 0)
        startWriteback(to, at, n);
      continue;
    }
    if (errno == EINTR)
      continue;
    HostError error = fromErrno(errno);
    if (error == HostError::DiskFull) {
      failed = CopySide::Target;
      return error;
    }
    // Anything else is left to the plain copy from where this one stopped:
    // it tells the failing side apart, and it serves file systems and
    // kernels without this copy.
    unsupported = true;
    return HostError::None;
  }
#endif
}

} // namespace

HostError copyAll(NativeHandle from, NativeHandle to, CopyMode mode, CopySide& failed) {
  if (mode.appending) {
    int status = ::fcntl(to, F_GETFL);
    if (status < 0 || ::fcntl(to, F_SETFL, status | O_APPEND) != 0) {
      failed = CopySide::Target;
      return fromErrno(errno);
    }
  }
  bool unsupported = false;
  if (HostError error = kernelCopy(from, to, mode, unsupported, failed);
      error != HostError::None || !unsupported)
    return error;
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  for (;;) {
    if (mode.breakable && breakRequested())
      return HostError::Interrupted;
    std::size_t got = 0;
    if (HostError error = readSome(from, {buffer.get(), kCopyBlock}, got);
        error != HostError::None) {
      failed = CopySide::Source;
      return error;
    }
    if (got == 0)
      return HostError::None;
    if (HostError error = writeAll(to, {buffer.get(), got}); error != HostError::None) {
      failed = CopySide::Target;
      return error;
    }
  }
}

} // namespace host
