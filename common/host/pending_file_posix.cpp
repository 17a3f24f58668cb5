// New versions of files for POSIX hosts: Linux's nameless files and its
// exchange of two names, and the generic rename and link elsewhere.

#include "common/host/pending_file.h"

#include "common/host/errno_posix.h"
#include "common/host/held_names.h"
#include "common/host/signals.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

constexpr int kNameTries = 100;

// What the name of another program's file begins with, after the target's
// name, when it could not be given its name back.
constexpr const char* kDisplacedMarker = ".other-";

std::string uniqueName(const std::string& prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = prefix;
  for (std::size_t i = 0; i < kUniqueLength; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Gives the nameless file `handle` the name `path`; the errno, EEXIST when
// the name is taken, or 0.
int linkNameless(NativeHandle handle, const std::string& path) {
#if defined(AT_EMPTY_PATH)
  if (::linkat(handle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
    return 0;
  if (errno == EEXIST)
    return errno;
#endif
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return 0;
  return errno;
}

bool noExchange(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Opens what bears `path` for reading: a regular file, without following
// a link and without waiting for a FIFO.
int openFound(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status >= 0)
    ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

bool isFile(int fd, const FileId& expected) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 &&
         FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} ==
             expected;
}

// Another file at the name, or none where one was expected, as the errno
// `error` showed it.
Error replacedBy(int error) {
  return {ErrorKind::Replaced, static_cast<std::uint32_t>(error)};
}

} // namespace

PendingFile::~PendingFile() {
  // A file made without a name that got a hidden one still has it here.
  if (!settled_ && !named_.empty())
    static_cast<void>(::unlink(named_.c_str())); // a name left now goes with the next writer
}

void PendingFile::nameIs(std::string path) {
  guard_.reset();
  named_ = std::move(path);
  guard_.emplace(named_);
}

void PendingFile::settle() {
  settled_ = true;
  guard_.reset();
}

Result<void> PendingFile::create(const std::string& directory, const std::string& hiddenPrefix) {
  hiddenPrefix_ = hiddenPrefix;
#if defined(O_TMPFILE)
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    file_ = FileHandle(fd);
    nameless_ = true;
    return {};
  }
#else
  static_cast<void>(directory);
#endif
  // No nameless files here: the file has its hidden name from the start.
  std::string pattern = hiddenPrefix + std::string(kUniqueLength, 'X');
  int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0)
    return fromErrno(errno);
  file_ = FileHandle(named);
  nameIs(std::move(pattern));
  return {};
}

Result<void> PendingFile::giveHiddenName() {
  if (!named_.empty())
    return {};
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string path = uniqueName(hiddenPrefix_);
    int error = linkNameless(file_.native(), path);
    if (error == 0) {
      nameIs(std::move(path));
      return {};
    }
    if (error != EEXIST)
      return fromErrno(error);
  }
  return fromErrno(EEXIST);
}

Result<void> PendingFile::placeAt(const std::string& target) {
  if (named_.empty()) {
    int error = linkNameless(file_.native(), target);
    if (error == EEXIST)
      return replacedBy(error);
    if (error != 0)
      return fromErrno(error);
    settle();
    return {};
  }
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    settle();
    return {};
  }
  if (errno == EEXIST)
    return replacedBy(errno);
  if (!noExchange(errno))
    return fromErrno(errno);
#endif
  // A second name that only a free name can take, then the first one goes.
  if (::link(named_.c_str(), target.c_str()) != 0)
    return errno == EEXIST ? replacedBy(errno) : fromErrno(errno);
  settle();
  static_cast<void>(::unlink(named_.c_str())); // the hidden name goes with the next writer
  return {};
}

Result<FileHandle> PendingFile::replace(const std::string& target, const FileId& expected) {
  RETURN_IF_ERROR(giveHiddenName());
#if defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // The two names have changed their files: what bears the hidden name
    // now must be the file expected at the target.
    int found = openFound(named_);
    if (!isFile(found, expected)) {
      if (found >= 0)
        ::close(found);
      if (::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        keepDisplaced(target);
      return ErrorKind::Replaced;
    }
    FileHandle replaced(found);
    static_cast<void>(::unlink(named_.c_str())); // a name left now goes with the next writer
    settle();
    return replaced;
  }
  // ENOENT: the file expected at the target has lost its name.
  if (errno == ENOENT)
    return replacedBy(errno);
  if (!noExchange(errno))
    return fromErrno(errno);
#endif
  // Without an exchange, the file is looked at just before the rename.
  int found = openFound(target);
  if (!isFile(found, expected)) {
    if (found >= 0)
      ::close(found);
    return ErrorKind::Replaced;
  }
  FileHandle replaced(found);
  if (::rename(named_.c_str(), target.c_str()) != 0)
    return fromErrno(errno);
  settle();
  return replaced;
}

void PendingFile::keepDisplaced(const std::string& target) {
  // This file bears the target's name now, and the hidden name the other
  // file: that one must never go with this one's hidden name, and gets a
  // name in plain view, which no clean-up of hidden files takes.
  settle();
  displaced_ = named_;
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string candidate = uniqueName(target + kDisplacedMarker);
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      displaced_ = candidate;
      return;
    }
    if (errno == EEXIST)
      continue;
    if (!noExchange(errno))
      return;
#endif
    if (::link(named_.c_str(), candidate.c_str()) == 0) {
      static_cast<void>(::unlink(named_.c_str())); // the file keeps its name in plain view
      displaced_ = candidate;
      return;
    }
    if (errno != EEXIST)
      return;
  }
}

Result<std::string> PendingFile::keepAs(const std::string& prefix) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string candidate = uniqueName(prefix);
    int error = 0;
    if (named_.empty()) {
      error = linkNameless(file_.native(), candidate);
    } else if (::link(named_.c_str(), candidate.c_str()) != 0) {
      error = errno;
    }
    if (error == EEXIST)
      continue;
    if (error != 0)
      return fromErrno(error);
    if (!named_.empty())
      static_cast<void>(::unlink(named_.c_str())); // only the hidden name, the file stays
    named_ = candidate;
    settle();
    return candidate;
  }
  return fromErrno(EEXIST);
}

} // namespace host
