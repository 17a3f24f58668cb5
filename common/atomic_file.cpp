#include "common/atomic_file.h"

#include "common/host/attributes.h"
#include "common/host/held_names.h"
#include "common/host/path.h"
#include "common/work_files.h"

#include <utility>

namespace rt {

using host::HostError;

void AtomicFile::removeStale() const {
  const std::string_view names[] = {name_};
  removeLeftCopies(directory_, names);
}

HostError AtomicFile::create(const std::string& target) {
  directory_ = host::parentOf(target);
  target_ = target;
  name_ = std::string(host::nameOf(target));
  host::FileId id;
  if (HostError looked = host::identityAt(target, id); looked == HostError::NotFound) {
    foundId_.reset();
  } else if (looked != HostError::None) {
    return looked;
  } else {
    if (host::entryKind(target) != host::EntryKind::Regular)
      return HostError::AccessDenied;
    if (HostError error = host::openExisting(target, host::Access::Write, foundFile_);
        error != HostError::None)
      return error;
    if (HostError error = host::identityOf(foundFile_.native(), id); error != HostError::None)
      return error;
    if (HostError error = host::lengthOf(foundFile_.native(), foundSize_); error != HostError::None)
      return error;
    foundId_ = id;
  }
  removeStale();
  if (HostError error = file_.create(directory_, host::hiddenPrefix(target_));
      error != HostError::None)
    return error;
  // The lock tells a later writer that this file is still being written.
  return host::tryLock(file_.handle());
}

HostError AtomicFile::putInPlace(Durability durability, host::FileHandle& replaced) {
  bool onDevice = durability == Durability::OnDevice;
  if (onDevice) {
    if (HostError error = host::syncToDisk(file_.handle()); error != HostError::None)
      return error;
  }
  HostError error = foundId_ ? file_.replace(target_, *foundId_, replaced) : file_.placeAt(target_);
  if (error != HostError::None)
    return error;
  foundFile_ = host::FileHandle();
  return onDevice ? host::syncDirectory(directory_) : HostError::None;
}

HostError AtomicFile::commit(Durability durability) {
  HostError error = foundId_ ? host::keepAttributes(foundFile_.native(), file_.handle())
                             : host::giveNewFileAccess(file_.handle());
  if (error != HostError::None)
    return error;
  host::FileHandle replaced;
  return putInPlace(durability, replaced);
}

HostError AtomicFile::commitOver(Durability durability, host::NativeHandle model,
                                 host::FileHandle& replaced) {
  if (HostError error = host::keepAttributes(model, file_.handle()); error != HostError::None)
    return error;
  return putInPlace(durability, replaced);
}

std::string AtomicFile::keep(std::string_view prefix) {
  std::string path;
  if (file_.keepAs(host::joinPath(directory_, name_ + "." + std::string(prefix) + "-"), path) !=
      HostError::None)
    return {};
  return path;
}

} // namespace rt
