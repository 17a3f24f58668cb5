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

Result<void> FileHandle::close() {
  if (native_ < 0)
    return {};
  int fd = release();
  // The descriptor is released even when close reports an error.
  if (::close(fd) != 0 && errno != EINTR)
    return fromErrno(errno);
  return {};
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

Result<FileHandle> openWith(const std::string& path, int flags, mode_t mode = 0666) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0)
      return FileHandle(fd);
    if (errno != EINTR)
      return fromErrno(errno);
  }
}

// A missing file (ENOENT) tells apart a missing directory on its path.
Error refineNotFound(const std::string& path) {
  Error missing = fromErrno(ENOENT);
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0)
    return missing;
  struct stat st {};
  std::string directory = path.substr(0, slash);
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {ErrorKind::PathNotFound, missing.code()};
  return missing;
}

// An error that `refineNotFound` tells apart where it is a missing file.
Error refined(const Error& error, const std::string& path) {
  return error == ErrorKind::NotFound ? refineNotFound(path) : error;
}

} // namespace

namespace {

// Refuses a name that exists as anything but a regular file, before it is
// opened: opening a device may have effects of its own. `follow` says
// whether a symbolic link counts as what it points to.
Result<void> refuseIrregular(const std::string& path, bool follow) {
  struct stat st {};
  int result = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result != 0) {
    if (errno == ENOENT)
      return {};
    return fromErrno(errno);
  }
  if (!S_ISREG(st.st_mode))
    return ErrorKind::AccessDenied;
  return {};
}

// Opens without waiting for the peer of a FIFO or a device, and keeps the
// handle for a regular file only; the check on the open handle also holds
// when the name changed since it was looked at.
Result<FileHandle> openRegular(const std::string& path, int flags) {
  Result<FileHandle> opened = openWith(path, flags | O_NONBLOCK | O_NOCTTY);
  if (!opened)
    return refined(opened.error(), path);
  struct stat st {};
  if (::fstat(opened->native(), &st) != 0)
    return fromErrno(errno);
  if (!S_ISREG(st.st_mode))
    return ErrorKind::AccessDenied;
  int status = ::fcntl(opened->native(), F_GETFL);
  if (status < 0 || ::fcntl(opened->native(), F_SETFL, status & ~O_NONBLOCK) != 0)
    return fromErrno(errno);
  return opened;
}

} // namespace

Result<FileHandle> openExisting(const std::string& path, Access access) {
  RETURN_IF_ERROR(refuseIrregular(path, false));
  return openRegular(path, openFlags(access) | O_NOFOLLOW);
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
Result<std::string> trustedTarget(const std::string& path) {
  Result<FileHandle> link = openWith(path, O_PATH | O_NOFOLLOW);
  if (!link)
    return link.error();
  struct stat st {};
  if (::fstat(link->native(), &st) != 0)
    return fromErrno(errno);
  if (!S_ISLNK(st.st_mode) || !isTrustedOwner(st.st_uid))
    return ErrorKind::AccessDenied;
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  ssize_t got = ::readlinkat(link->native(), "", text.data(), text.size());
  if (got < 0)
    return fromErrno(errno);
  if (static_cast<std::size_t>(got) >= text.size())
    return ErrorKind::Replaced; // the link grew since it was looked at
  text.resize(static_cast<std::size_t>(got));
  return text.starts_with('/') ? text : joinPath(parentOf(path), text);
}

// Opens for reading, following each link of a chain at the end of the path
// only when it belongs to this process's user or to root.
Result<FileHandle> openThroughTrustedLinks(const std::string& path) {
  std::string current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0)
      return refined(fromErrno(errno), current);
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode))
        return ErrorKind::AccessDenied;
      // A link that took the name since stays unfollowed.
      return openRegular(current, O_RDONLY | O_NOFOLLOW);
    }
    Result<std::string> target = trustedTarget(current);
    if (!target)
      return target.error();
    current = std::move(*target);
  }
  return ErrorKind::AccessDenied;
}

} // namespace

Result<FileHandle> openForReading(const std::string& path, FinalLink link) {
  switch (link) {
  case FinalLink::Refused:
    break;
  case FinalLink::FollowedWhenTrusted:
    return openThroughTrustedLinks(path);
  case FinalLink::Followed:
    RETURN_IF_ERROR(refuseIrregular(path, true));
    return openRegular(path, O_RDONLY);
  }
  return openExisting(path, Access::Read);
}

Result<void> createEmpty(const std::string& path) {
  Result<FileHandle> created = openWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (!created)
    return refined(created.error(), path);
  return created->close();
}

Result<FileHandle> openWritable(const std::string& path) {
  RETURN_IF_ERROR(refuseIrregular(path, false));
  return openRegular(path, O_WRONLY | O_CREAT | O_NOFOLLOW);
}

Result<FileHandle> openAppending(const std::string& path) {
  RETURN_IF_ERROR(refuseIrregular(path, false));
  return openRegular(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW);
}

Result<FileHandle> openNullDevice(Access access) {
  return openWith("/dev/null", access == Access::Read ? O_RDONLY : O_WRONLY);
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

Result<FileId> identityOf(NativeHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  return idFrom(st);
}

Result<FileId> identityAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return fromErrno(errno);
  return idFrom(st);
}

Result<void> whileAlone(NativeHandle file, const std::function<Result<void>()>& change) {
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
  Result<void> result;
  if (::fcntl(file, F_SETLEASE, F_WRLCK) != 0) {
    // Another handle is open (EAGAIN), or the host refuses leases here:
    // either way nothing shows that the file is alone.
    result = Error(ErrorKind::Busy, static_cast<std::uint32_t>(errno));
  } else {
    result = change();
    static_cast<void>(::fcntl(file, F_SETLEASE, F_UNLCK)); // it ends with the descriptor anyway
  }
  ::sigaction(SIGIO, &previous, nullptr);
  return result;
#else
  static_cast<void>(file);
  static_cast<void>(change);
  return ErrorKind::Busy;
#endif
}

Result<void> syncDirectory(const std::string& path) {
  Result<FileHandle> directory = openWith(path, O_RDONLY | O_DIRECTORY);
  if (!directory)
    return directory.error();
  RETURN_IF_ERROR(syncToDisk(directory->native()));
  return directory->close();
}

Result<void> tryLock(NativeHandle handle) {
  for (;;) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
      return {};
    if (errno != EINTR)
      return fromErrno(errno); // another open holds it: EWOULDBLOCK, which is Busy
  }
}

Result<FileHandle> lockDirectory(const std::string& path) {
  Result<FileHandle> directory = openWith(path, O_RDONLY | O_DIRECTORY);
  if (!directory)
    return directory.error();
  RETURN_IF_ERROR(tryLock(directory->native()));
  return directory;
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

Result<std::size_t> readSome(NativeHandle handle, std::span<char> buffer) {
  for (;;) {
    ssize_t n = ::read(handle, buffer.data(), buffer.size());
    if (n >= 0)
      return static_cast<std::size_t>(n);
    if (errno != EINTR)
      return fromErrno(errno);
  }
}

Result<void> writeAll(NativeHandle handle, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0)
      return ErrorKind::DiskFull; // a write that took nothing, with no errno
    if (errno != EINTR)
      return fromErrno(errno);
  }
  return {};
}

Result<void> seekTo(NativeHandle handle, std::int64_t offset) {
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0)
    return fromErrno(errno);
  return {};
}

Result<std::int64_t> positionOf(NativeHandle handle) {
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0)
    return fromErrno(errno);
  return static_cast<std::int64_t>(at);
}

Result<std::int64_t> lengthOf(NativeHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  return static_cast<std::int64_t>(st.st_size);
}

Result<void> truncateAt(NativeHandle handle, std::int64_t length) {
  if (::ftruncate(handle, static_cast<off_t>(length)) != 0)
    return fromErrno(errno);
  return {};
}

Result<void> syncToDisk(NativeHandle handle) {
  if (::fsync(handle) != 0 && errno != EINVAL)
    return fromErrno(errno);
  return {};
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

Result<FileHandle> createNameless(const std::string& directory) {
#if defined(O_TMPFILE)
  // Any refusal (a file system without nameless files among them) is left
  // to the named file, which reports a missing or refused folder as well.
  if (Result<FileHandle> nameless = openWith(directory, O_TMPFILE | O_RDWR, 0600))
    return nameless;
#endif
  // A new file with a unique name, opened for reading and writing, whose
  // name goes at once.
  std::string pattern = joinPath(directory, ".nameless-XXXXXX");
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return refined(fromErrno(errno), pattern);
  FileHandle named(fd);
  if (::unlink(pattern.c_str()) != 0)
    return fromErrno(errno);
  return named;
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

Result<EntryFacts> factsAt(const std::string& path) {
  EntryFacts facts;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return facts;
    return fromErrno(errno);
  }
  facts.kind = S_ISREG(st.st_mode)   ? EntryKind::Regular
               : S_ISDIR(st.st_mode) ? EntryKind::Directory
               : S_ISLNK(st.st_mode) ? EntryKind::Link
                                     : EntryKind::Other;
  facts.id = idFrom(st);
  facts.own = st.st_uid == ::geteuid();
  return facts;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<Room> roomAt(const std::string& path) {
  struct statvfs fs {};
  struct stat st {};
  if (::statvfs(path.c_str(), &fs) != 0 || ::stat(path.c_str(), &st) != 0)
    return fromErrno(errno);
  return Room{static_cast<std::uint64_t>(st.st_dev),
              static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize)};
}

Result<std::vector<std::string>> listDirectory(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.empty() ? "." : path.c_str()),
                                          &::closedir);
  if (!dir)
    return fromErrno(errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  if (errno != 0)
    return fromErrno(errno);
  return names;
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

Result<FileStamp> stampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return fromErrno(errno);
  return stampFrom(st);
}

Result<FileStamp> stampOf(NativeHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  return stampFrom(st);
}

Result<void> removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0)
    return fromErrno(errno);
  return {};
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

// How far the kernel's copy went: to the end of the source, or as far as
// it could copy between these files, the rest being the plain copy's.
enum class KernelCopy { Done, LeftToPlainCopy };

// The kernel's own copy, without passing the bytes through this process.
// Stops at the end of the source, at a break request, or when the kernel
// cannot copy between these files.
Result<KernelCopy, CopyError> kernelCopy(NativeHandle from, NativeHandle to, CopyMode mode) {
#if !defined(__linux__)
  static_cast<void>(from);
  static_cast<void>(to);
  static_cast<void>(mode);
  return KernelCopy::LeftToPlainCopy;
#else
  for (;;) {
    if (mode.breakable && breakRequested())
      return CopyError{ErrorKind::Interrupted, CopySide::Source};
    off_t at = mode.flushFollows ? ::lseek(to, 0, SEEK_CUR) : -1;
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kKernelCopyStep, 0);
    if (n == 0)
      return KernelCopy::Done;
    if (n > 0) {
      if (at >= 0)
        startWriteback(to, at, n);
      continue;
    }
    if (errno == EINTR)
      continue;
    if (Error error = fromErrno(errno); error == ErrorKind::DiskFull)
      return CopyError{error, CopySide::Target};
    // Anything else is left to the plain copy from where this one stopped:
    // it tells the failing side apart, and it serves file systems and
    // kernels without this copy.
    return KernelCopy::LeftToPlainCopy;
  }
#endif
}

} // namespace

Result<void, CopyError> copyAll(NativeHandle from, NativeHandle to, CopyMode mode) {
  if (mode.appending) {
    int status = ::fcntl(to, F_GETFL);
    if (status < 0 || ::fcntl(to, F_SETFL, status | O_APPEND) != 0)
      return CopyError{fromErrno(errno), CopySide::Target};
  }
  Result<KernelCopy, CopyError> kernel = kernelCopy(from, to, mode);
  if (!kernel)
    return kernel.error();
  if (*kernel == KernelCopy::Done)
    return {};
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  for (;;) {
    if (mode.breakable && breakRequested())
      return CopyError{ErrorKind::Interrupted, CopySide::Source};
    Result<std::size_t> got = readSome(from, {buffer.get(), kCopyBlock});
    if (!got)
      return CopyError{got.error(), CopySide::Source};
    if (*got == 0)
      return {};
    if (Result<void> written = writeAll(to, {buffer.get(), *got}); !written)
      return CopyError{written.error(), CopySide::Target};
  }
}

} // namespace host
