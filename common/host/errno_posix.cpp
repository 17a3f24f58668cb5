// errno to host errors. Only generic POSIX code lives here.

#include "common/host/errno_posix.h"

#include <cerrno>

namespace host {

namespace {

ErrorKind kindOf(int error) {
  switch (error) {
  case ENOENT:
    return ErrorKind::NotFound;
  case ENOTDIR:
    return ErrorKind::PathNotFound;
  case EACCES:
  case EPERM:
  case EISDIR:
  case ELOOP:  // a symbolic link where none may be followed
  case ENXIO:  // a FIFO without a reader, or a device without its unit
  case EEXIST: // the name is taken
    return ErrorKind::AccessDenied;
  case EROFS:
    return ErrorKind::ReadOnlyFs;
  case ETXTBSY:
  case EBUSY:
  case EAGAIN:
    return ErrorKind::Busy;
  case EMFILE:
  case ENFILE:
    return ErrorKind::NoHandles;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return ErrorKind::DiskFull;
  case EIO:
    return ErrorKind::IoError;
  case ENAMETOOLONG:
    return ErrorKind::NameTooLong;
  case ENOMEM:
    return ErrorKind::NoMemory;
  case ENOEXEC:
    return ErrorKind::NotExecutable;
  case EPIPE:
    return ErrorKind::BrokenPipe;
  default:
    return ErrorKind::Other;
  }
}

} // namespace

Error fromErrno(int error) {
  return {kindOf(error), static_cast<std::uint32_t>(error)};
}

} // namespace host
