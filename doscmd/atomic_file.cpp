/*
 * Builds the replacement of a file under a unique name in the same directory, so that the rename
 * stays in one directory; the calls run create(), writes through handle(), then commit().
 */
#include "atomic_file.h"

#include "host/file.h"

namespace doscmd {

AtomicFile::~AtomicFile() {
  if (temporary_.empty())
    return;
  file_.close();
  // The target is untouched either way; a temporary that cannot be removed
  // stays hidden from listings by its leading ".".
  static_cast<void>(host::removeFile(temporary_));
}

host::HostError AtomicFile::create(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (slash == std::string::npos)
    directory_ = ".";
  else
    directory_ = slash == 0 ? "/" : target.substr(0, slash);
  target_ = target;
  // For "logs/a.txt" the prefix is "logs/.a.txt.copy-".
  std::string prefix = target.substr(0, nameStart) + "." + target.substr(nameStart) + ".copy-";
  return host::createUnique(prefix, temporary_, file_);
}

host::HostError AtomicFile::commit(unsigned mode) {
  using host::HostError;
  if (HostError error = host::setPermissions(file_.native(), mode); error != HostError::None)
    return error;
  if (HostError error = host::syncToDisk(file_.native()); error != HostError::None)
    return error;
  // Closed before the rename, so that an error that only close reports still leaves the target as
  // it was.
  if (HostError error = file_.close(); error != HostError::None)
    return error;
  if (HostError error = host::renameReplacing(temporary_, target_); error != HostError::None)
    return error;
  // From here the destructor removes nothing; an error from the directory sync comes back with the
  // target already replaced.
  temporary_.clear();
  return host::syncDirectory(directory_);
}

} // namespace doscmd
