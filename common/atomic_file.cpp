/*
 * Builds a new version of a file in the target's own directory and then moves it into place.
 * create() records which file bears the name and starts a locked new one; the caller writes
 * through handle(), then calls commit() or keep(). foundId_ links the steps: when set, commit()
 * replaces exactly that file, and when empty it places a new name.
 */
#include "common/atomic_file.h"

#include "common/host/attributes.h"
#include "common/host/held_names.h"
#include "common/host/path.h"
#include "common/work_files.h"

#include <utility>

namespace rt {

using host::ErrorKind;

void AtomicFile::removeStale() const {
  const std::string_view names[] = {name_};
  removeLeftCopies(directory_, names);
}

host::Result<void> AtomicFile::create(const std::string& target) {
  directory_ = host::parentOf(target);
  target_ = target;
  name_ = std::string(host::nameOf(target));
  foundId_.reset();
  host::Result<host::FileId> named = host::identityAt(target);
  if (!named && !named.failedWith(ErrorKind::NotFound))
    return named.error();
  if (named) {
    if (host::entryKind(target) != host::EntryKind::Regular)
      return ErrorKind::AccessDenied;
    host::Result<host::FileHandle> found = host::openExisting(target, host::Access::Write);
    if (!found)
      return found.error();
    foundFile_ = std::move(*found);
    // Read from the open handle, because the name may have passed to another file since
    // identityAt().
    host::Result<host::FileId> id = host::identityOf(foundFile_.native());
    if (!id)
      return id.error();
    host::Result<std::int64_t> size = host::lengthOf(foundFile_.native());
    if (!size)
      return size.error();
    foundSize_ = *size;
    foundId_ = *id;
  }
  removeStale();
  RETURN_IF_ERROR(file_.create(directory_, host::hiddenPrefix(target_)));
  // The lock tells a later writer that this file is still being written.
  return host::tryLock(file_.handle());
}

host::Result<void> AtomicFile::commit(Durability durability) {
  RETURN_IF_ERROR(foundId_ ? host::keepAttributes(foundFile_.native(), file_.handle())
                           : host::giveNewFileAccess(file_.handle()));
  bool onDevice = durability == Durability::OnDevice;
  // The bytes and attributes go to the device before the name moves, or a crash could leave the
  // name on incomplete data.
  if (onDevice)
    RETURN_IF_ERROR(host::syncToDisk(file_.handle()));
  if (foundId_)
    RETURN_IF_ERROR(file_.replace(target_, *foundId_));
  else
    RETURN_IF_ERROR(file_.placeAt(target_));
  foundFile_ = host::FileHandle();
  // The new name is a change to the directory, which needs a sync of its own.
  if (onDevice)
    return host::syncDirectory(directory_);
  return {};
}

std::string AtomicFile::keep(std::string_view prefix) {
  host::Result<std::string> path =
      file_.keepAs(host::joinPath(directory_, name_ + "." + std::string(prefix) + "-"));
  if (!path)
    return {};
  return std::move(*path);
}

} // namespace rt
