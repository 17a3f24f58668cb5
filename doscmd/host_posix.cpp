// The interpreter's own host calls for POSIX hosts. Only generic POSIX code
// lives here.

#include "doscmd_host.h"

#include "host/errno_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace doscmd::platform {

namespace {

// Opens `path`, starting again when a signal interrupts the call. O_CLOEXEC keeps the descriptor
// from programs started later; the mode 0666 counts only with O_CREAT, and the process's mask
// narrows it.
host::HostError openWith(const char* path, int flags, host::FileHandle& out) {
  for (;;) {
    int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out = host::FileHandle(fd);
      return host::HostError::None;
    }
    if (errno != EINTR)
      return host::fromErrno(errno);
  }
}

} // namespace

host::HostError openAppending(const std::string& path, host::FileHandle& out) {
  // O_APPEND moves each write to the current end, even when another process has made the file
  // longer meanwhile.
  return openWith(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, out);
}

host::HostError openNullDevice(host::Access access, host::FileHandle& out) {
  return openWith("/dev/null", access == host::Access::Read ? O_RDONLY : O_WRONLY, out);
}

host::HostError syncDirectory(const std::string& path) {
  host::FileHandle directory;
  if (host::HostError error = openWith(path.c_str(), O_RDONLY | O_DIRECTORY, directory);
      error != host::HostError::None)
    return error;
  if (host::HostError error = host::syncToDisk(directory.native()); error != host::HostError::None)
    return error;
  return directory.close();
}

bool isSameFile(int handle, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  // Device and inode together identify a file, so hard links and symbolic links to it count as the
  // same. A path that cannot be examined, such as a missing one, counts as different.
  return ::fstat(handle, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

unsigned newFileMode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

} // namespace doscmd::platform
