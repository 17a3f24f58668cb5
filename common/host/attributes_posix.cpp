// File attributes for POSIX hosts: permission bits, owner and group, and
// the access lists and extended attributes that the host's own libraries
// copy; Linux's file flags where the host has them.

#include "common/host/attributes.h"

#include "common/host/errno_posix.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <memory>

namespace host {

namespace {

using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, int (*)(void*)>;

Acl aclOf(NativeHandle handle) {
  return Acl(::acl_get_fd(handle), &::acl_free);
}

constexpr unsigned kRead = 4;
constexpr unsigned kWrite = 2;
constexpr unsigned kExecute = 1;

unsigned bitsOf(acl_entry_t entry) {
  acl_permset_t permissions = nullptr;
  if (::acl_get_permset(entry, &permissions) != 0)
    return 0;
  return (::acl_get_perm(permissions, ACL_READ) == 1 ? kRead : 0) |
         (::acl_get_perm(permissions, ACL_WRITE) == 1 ? kWrite : 0) |
         (::acl_get_perm(permissions, ACL_EXECUTE) == 1 ? kExecute : 0);
}

// Who may do what with a file, by the classes that a process can be in.
struct Access {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  bool extended = false; // an access list with entries beyond the classes
  unsigned ownerBits = 0;
  unsigned groupBits = 0; // the owning group's, after the mask
  unsigned otherBits = 0;
  // What every process but the owner may do at least, whichever entry
  // applies to it.
  unsigned leastNonOwner = 0;
};

Result<Access> accessOf(NativeHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  Access access;
  access.owner = st.st_uid;
  access.group = st.st_gid;
  access.mode = st.st_mode & 07777;
  access.ownerBits = (st.st_mode >> 6) & 7;
  access.groupBits = (st.st_mode >> 3) & 7;
  access.otherBits = st.st_mode & 7;
  access.leastNonOwner = access.groupBits & access.otherBits;
  Acl acl = aclOf(handle);
  if (!acl || ::acl_equiv_mode(acl.get(), nullptr) == 0)
    return access; // no list, or one that the bits say in full
  access.extended = true;
  unsigned mask = 7;
  unsigned groupObject = 0;
  unsigned named = 7; // the named entries' bits, all together
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl.get(), which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (::acl_get_tag_type(entry, &tag) != 0)
      continue;
    unsigned bits = bitsOf(entry);
    switch (tag) {
    case ACL_MASK:
      mask = bits;
      break;
    case ACL_GROUP_OBJ:
      groupObject = bits;
      break;
    case ACL_USER:
    case ACL_GROUP:
      named &= bits;
      break;
    default:
      break;
    }
  }
  access.groupBits = groupObject & mask;
  access.leastNonOwner = access.otherBits & access.groupBits & (named & mask);
  return access;
}

Result<void> setMode(NativeHandle handle, mode_t mode, bool dropList) {
  if (dropList) {
    Acl minimal(::acl_from_mode(mode), &::acl_free);
    if (!minimal || ::acl_set_fd(handle, minimal.get()) != 0)
      return fromErrno(errno);
  }
  if (::fchmod(handle, mode) != 0)
    return fromErrno(errno);
  return {};
}

#if defined(__linux__)
// The flags that a program may give a file of its own and that change
// nothing of what this process does with it afterwards: not immutable or
// append-only, which a file that is replaced cannot have anyway.
constexpr unsigned kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                                FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                                FS_NOCOW_FL | FS_PROJINHERIT_FL;
#endif

#if defined(__linux__)
// The answers of a file system, or of a kind of file, that has no flags.
bool flagsNotSupported(int error) {
  return error == ENOTTY || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}
#endif

// The attributes of a new version that cannot be given it, with the errno
// of the call that failed.
Error notKept() {
  return {ErrorKind::AttributesNotKept, static_cast<std::uint32_t>(errno)};
}

Result<void> keepFlags(NativeHandle from, NativeHandle to) {
#if defined(__linux__)
  int flags = 0;
  // A file system without flags has none to keep; any other failure to
  // read them leaves unknown which flags the new version would lose.
  if (::ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) {
    if (flagsNotSupported(errno))
      return {};
    return notKept();
  }
  unsigned wanted = static_cast<unsigned>(flags) & kKeptFlags;
  if (wanted == 0)
    return {};
  int present = 0;
  if (::ioctl(to, FS_IOC_GETFLAGS, &present) != 0)
    return notKept();
  int given = present | static_cast<int>(wanted);
  if (::ioctl(to, FS_IOC_SETFLAGS, &given) != 0)
    return notKept();
#else
  static_cast<void>(from);
  static_cast<void>(to);
#endif
  return {};
}

} // namespace

Result<void> keepAttributes(NativeHandle from, NativeHandle to) {
  struct stat source {};
  struct stat target {};
  if (::fstat(from, &source) != 0 || ::fstat(to, &target) != 0)
    return fromErrno(errno);
  // Owner and group first: a change of owner clears the set-user and
  // set-group bits. Only a privileged process may give a file away, and a
  // group only to a member.
  if ((source.st_uid != target.st_uid || source.st_gid != target.st_gid) &&
      ::fchown(to, source.st_uid, source.st_gid) != 0)
    return errno == EPERM ? notKept() : fromErrno(errno);
  if (::perm_copy_fd(nullptr, from, nullptr, to, nullptr) != 0)
    return notKept();
  if (::attr_copy_fd(nullptr, from, nullptr, to, nullptr, nullptr) != 0)
    return notKept();
  return keepFlags(from, to);
}

Result<void> shareAccess(NativeHandle model, NativeHandle to) {
  struct stat source {};
  struct stat target {};
  if (::fstat(model, &source) != 0 || ::fstat(to, &target) != 0)
    return fromErrno(errno);
  bool sameGroup =
      source.st_gid == target.st_gid || ::fchown(to, static_cast<uid_t>(-1), source.st_gid) == 0;
  // The list and bits of the model, or where the file system cannot take
  // them, or the group is another, what both give.
  if (!sameGroup || ::perm_copy_fd(nullptr, model, nullptr, to, nullptr) != 0)
    return limitAccess(model, to);
  return {};
}

Result<void> limitAccess(NativeHandle model, NativeHandle to) {
  Result<Access> modelAccess = accessOf(model);
  if (!modelAccess)
    return modelAccess.error();
  Result<Access> fileAccess = accessOf(to);
  if (!fileAccess)
    return fileAccess.error();
  const Access& allowed = *modelAccess;
  const Access& file = *fileAccess;
  unsigned group = 0;
  unsigned other = 0;
  if (!allowed.extended && !file.extended && allowed.group == file.group) {
    // The same classes: each keeps what both give it.
    group = file.groupBits & allowed.groupBits;
    other = file.otherBits & allowed.otherBits;
  } else {
    // Other classes: no one but the owner gets more than every one but the
    // model's owner gets from it.
    group = file.groupBits & allowed.leastNonOwner;
    other = file.otherBits & allowed.leastNonOwner;
  }
  mode_t mode = (file.mode & 07700) | static_cast<mode_t>(group << 3) | static_cast<mode_t>(other);
  if (mode == file.mode && !file.extended)
    return {};
  return setMode(to, mode, file.extended);
}

Result<void> giveNewFileAccess(NativeHandle to) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(to, 0666 & ~mask) != 0)
    return fromErrno(errno);
  return {};
}

namespace {

constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

// Adds reading and writing for the owner to what the file gives and takes
// `withdrawn` away; with an access list, the group class bits are its
// mask.
Result<void> letOwnerReadAndWrite(NativeHandle to, mode_t withdrawn) {
  struct stat st {};
  if (::fstat(to, &st) != 0)
    return fromErrno(errno);
  mode_t mode = ((st.st_mode & 07777) | kOwnerReadWrite) & ~withdrawn;
  if (mode != (st.st_mode & 07777) && ::fchmod(to, mode) != 0)
    return fromErrno(errno);
  return {};
}

} // namespace

Result<void> giveWorkFileAccess(NativeHandle model, NativeHandle to) {
  RETURN_IF_ERROR(shareAccess(model, to));
  return letOwnerReadAndWrite(to, S_IWGRP | S_IWOTH);
}

Result<void> giveTrustedFileAccess(NativeHandle to) {
  RETURN_IF_ERROR(giveNewFileAccess(to));
  return letOwnerReadAndWrite(to, S_IWGRP | S_IWOTH);
}

bool isOwnFile(NativeHandle handle) {
  struct stat st {};
  return ::fstat(handle, &st) == 0 && st.st_uid == ::geteuid();
}

Result<bool> othersMayWrite(NativeHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0)
    return fromErrno(errno);
  // Without an extended list the bits say it; with one, the group class
  // bits are the mask, which bounds every named entry and the owning
  // group's, so they say it as well.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace host
