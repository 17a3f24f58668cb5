// errno to host conditions. Only generic POSIX code lives here.

#include "common/host/errno_posix.h"

#include <cerrno>

namespace host {

HostError fromErrno(int error) {
  switch (error) {
  case 0:
    return HostError::None;
  case ENOENT:
    return HostError::NotFound;
  case ENOTDIR:
    return HostError::PathNotFound;
  case EACCES:
  case EPERM:
  case EISDIR:
  case ELOOP:  // a symbolic link where none may be followed
  case ENXIO:  // a FIFO without a reader, or a device without its unit
  case EEXIST: // the name is taken
    return HostError::AccessDenied;
  case EROFS:
    return HostError::ReadOnlyFs;
  case ETXTBSY:
  case EBUSY:
  case EAGAIN:
    return HostError::Busy;
  case EMFILE:
  case ENFILE:
    return HostError::NoHandles;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return HostError::DiskFull;
  case EIO:
    return HostError::IoError;
  case ENAMETOOLONG:
    return HostError::NameTooLong;
  case ENOMEM:
    return HostError::NoMemory;
  case ENOEXEC:
    return HostError::NotExecutable;
  case EPIPE:
    return HostError::BrokenPipe;
  default:
    return HostError::Other;
  }
}

} // namespace host
