#include "common/atomic_file.h"

#include <utility>
#include <vector>

namespace rt {

namespace {

constexpr std::string_view kMarker = ".copy-";
constexpr std::size_t kUniqueLength = 6; // the XXXXXX of the name

std::string temporaryPrefix(std::string_view name) {
  return "." + std::string(name) + std::string(kMarker);
}

} // namespace

AtomicFile::~AtomicFile() {
  if (temporary_.empty())
    return;
  // The target is untouched either way; a temporary that cannot be removed
  // now is removed by the next writer of the same target.
  static_cast<void>(file_.close());
  static_cast<void>(host::removeFile(temporary_));
}

void AtomicFile::removeStale(std::string_view name) const {
  std::vector<std::string> names;
  if (host::listDirectory(directory_, names) != host::HostError::None)
    return; // the creation that follows reports what is wrong with the folder
  std::string prefix = temporaryPrefix(name);
  for (const std::string& entry : names) {
    if (entry.size() != prefix.size() + kUniqueLength || !entry.starts_with(prefix))
      continue;
    std::string path = directory_ + "/" + entry;
    host::FileHandle stale;
    // A lock that can be taken belongs to no running writer any more.
    if (host::openExisting(path, host::Access::Read, stale) == host::HostError::None &&
        host::tryLock(stale.native()) == host::HostError::None)
      static_cast<void>(host::removeFile(path)); // a file left now is tried again next time
  }
}

host::HostError AtomicFile::create(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (slash == std::string::npos)
    directory_ = ".";
  else
    directory_ = slash == 0 ? "/" : target.substr(0, slash);
  target_ = target;
  std::string_view name = std::string_view(target).substr(nameStart);
  removeStale(name);
  std::string prefix = target.substr(0, nameStart) + temporaryPrefix(name);
  if (host::HostError error = host::createUnique(prefix, temporary_, file_);
      error != host::HostError::None)
    return error;
  return host::tryLock(file_.native());
}

host::HostError AtomicFile::commit(const host::FileAttributes& attributes, Durability durability) {
  using host::HostError;
  bool onDevice = durability == Durability::OnDevice;
  if (HostError error = host::applyAttributes(file_.native(), attributes); error != HostError::None)
    return error;
  if (HostError error = onDevice ? host::syncToDisk(file_.native()) : HostError::None;
      error != HostError::None)
    return error;
  if (HostError error = file_.close(); error != HostError::None)
    return error;
  if (HostError error = host::renameReplacing(temporary_, target_); error != HostError::None)
    return error;
  temporary_.clear();
  return onDevice ? host::syncDirectory(directory_) : HostError::None;
}

std::string AtomicFile::keep() {
  static_cast<void>(file_.close()); // its bytes were forced to the device or are incomplete anyway
  return std::exchange(temporary_, {});
}

} // namespace rt
