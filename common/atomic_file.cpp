/*
 * Writes the new version of a file into a pending file in the target's own directory and swaps it
 * in at the end. create() records which file bears the name, clears leftovers and locks the
 * pending file; commit() or commitOver() then sets its attributes and hands over to putInPlace().
 * foundId_ steers the swap: when set, that one file is replaced, and when empty, the new file is
 * placed at a name that was free.
 */
#include "common/atomic_file.h"

#include "common/host/attributes.h"
#include "common/host/path.h"

#include <utility>
#include <vector>

namespace rt {

namespace {

using host::HostError;

constexpr std::string_view kMarker = ".copy-";
constexpr std::size_t kUniqueLength = 6; // the XXXXXX of the name

std::string hiddenPrefix(std::string_view name) {
  return "." + std::string(name) + std::string(kMarker);
}

} // namespace

void AtomicFile::removeStale() const {
  std::vector<std::string> names;
  if (host::listDirectory(directory_, names) != HostError::None)
    return; // the creation that follows reports what is wrong with the folder
  std::string prefix = hiddenPrefix(name_);
  for (const std::string& entry : names) {
    // For target "a.txt" the prefix ".a.txt.copy-" has 12 characters, so only names of exactly 18
    // pass; ".a.txt.copy-notes.txt" is left alone.
    if (entry.size() != prefix.size() + kUniqueLength || !entry.starts_with(prefix))
      continue;
    std::string path = host::joinPath(directory_, entry);
    host::FileHandle stale;
    // A lock that can be taken belongs to no running writer any more.
    if (host::openExisting(path, host::Access::Read, stale) == HostError::None &&
        host::tryLock(stale.native()) == HostError::None)
      static_cast<void>(host::removeFile(path)); // a file left now is tried again next time
  }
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
    // The identity is read again from the open handle, so that foundId_ names the file whose size
    // and attributes are used, even if the name passed to another file after the first look.
    if (HostError error = host::identityOf(foundFile_.native(), id); error != HostError::None)
      return error;
    if (HostError error = host::lengthOf(foundFile_.native(), foundSize_); error != HostError::None)
      return error;
    foundId_ = id;
  }
  // Runs before the new file exists, so it cannot meet this writer's own file while that is still
  // unlocked.
  removeStale();
  if (HostError error = file_.create(directory_, host::joinPath(directory_, hiddenPrefix(name_)));
      error != HostError::None)
    return error;
  // The lock tells a later writer that this file is still being written.
  return host::tryLock(file_.handle());
}

HostError AtomicFile::putInPlace(Durability durability, host::FileHandle& replaced) {
  bool onDevice = durability == Durability::OnDevice;
  if (onDevice) {
    // The bytes go to the device before the name points to them; otherwise a crash could leave the
    // target incomplete.
    if (HostError error = host::syncToDisk(file_.handle()); error != HostError::None)
      return error;
  }
  HostError error = foundId_ ? file_.replace(target_, *foundId_, replaced) : file_.placeAt(target_);
  if (error != HostError::None)
    return error;
  foundFile_ = host::FileHandle();
  // The changed name is directory data and needs its own sync. An error here comes after the swap,
  // so the target is already the new file.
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

// Without the leading dot of hiddenPrefix(), the kept file escapes removeStale() when the same
// target is written again.
std::string AtomicFile::keep(std::string_view prefix) {
  std::string path;
  if (file_.keepAs(host::joinPath(directory_, name_ + "." + std::string(prefix) + "-"), path) !=
      HostError::None)
    return {};
  return path;
}

} // namespace rt
