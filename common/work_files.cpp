#include "common/work_files.h"

#include "common/channels.h"
#include "common/file_name.h"
#include "common/host/attributes.h"
#include "common/host/held_names.h"
#include "common/host/path.h"
#include "common/host/pending_file.h"
#include "common/host_error_text.h"
#include "common/letter_case.h"

#include <algorithm>
#include <vector>

namespace rt {

namespace {

using host::HostError;

constexpr std::string_view kNotRegular = "keine regul\x84re Datei";
constexpr std::string_view kOtherUsers = "Datei eines anderen Benutzers";
constexpr std::string_view kNoNewFile = "der Ordner nimmt keine neue Datei an";
constexpr std::string_view kMountPoint = "Einh\x84ngepunkt";
constexpr std::string_view kNotMade = "nicht die Datei dieses Laufs";
constexpr std::string_view kOthersWrite = "auch von anderen beschreibbar";
constexpr std::string_view kTaken = "Name von einer anderen Datei belegt";
// Looks at the name before the run gives up on a name that other files
// keep taking.
constexpr int kTries = 3;

// Which step of putting a new file at the name failed.
enum class Stage { Make, Fill, Place };

std::string causeOf(Stage stage, HostError error, const host::EntryFacts& found) {
  if (error == HostError::AccessDenied) {
    if (stage == Stage::Make)
      return std::string(kNoNewFile);
    // A file that the folder does not let this user replace or read.
    return std::string(found.kind == host::EntryKind::Regular && !found.own ? kOtherUsers
                                                                            : kNoNewFile);
  }
  if (error == HostError::Busy && stage == Stage::Place)
    return std::string(kMountPoint);
  return std::string(hostErrorText(error));
}

// Copies the bytes of the file `id` at `path` onto `to`, which gives no
// one access to them that the old file did not give.
HostError copyOldBytes(const std::string& path, const host::FileId& id, host::NativeHandle to) {
  host::FileHandle old;
  if (HostError error = openAsFound(path, host::Access::Read, id, old); error != HostError::None)
    return error;
  if (HostError error = host::limitAccess(old.native(), to); error != HostError::None)
    return error;
  host::CopySide failed = host::CopySide::Source;
  return host::copyAll(old.native(), to, host::CopyMode{}, failed);
}

} // namespace

bool makeWorkFile(std::string_view name, const WorkFileRule& rule, WorkFile& made,
                  std::string& cause) {
  std::string path = hostFileName(name);
  std::string directory = host::parentOf(path);
  for (int tries = 0; tries < kTries; ++tries) {
    host::EntryFacts found;
    if (HostError error = host::factsAt(path, found); error != HostError::None) {
      cause = hostErrorText(error);
      return false;
    }
    if (found.kind != host::EntryKind::Missing && found.kind != host::EntryKind::Regular) {
      cause = kNotRegular;
      return false;
    }
    host::PendingFile fresh;
    Stage stage = Stage::Make;
    HostError error = fresh.create(directory, host::hiddenPrefix(path));
    // The lock tells a later clean-up that this file is still being made.
    if (error == HostError::None)
      error = host::tryLock(fresh.handle());
    if (error == HostError::None)
      error = rule.model != host::kInvalidHandle
                  ? host::giveWorkFileAccess(rule.model, fresh.handle())
                  : host::giveTrustedFileAccess(fresh.handle());
    if (error == HostError::None && found.kind == host::EntryKind::Regular &&
        rule.oldBytes == OldBytes::Kept) {
      stage = Stage::Fill;
      error = copyOldBytes(path, found.id, fresh.handle());
    }
    if (error == HostError::None) {
      stage = Stage::Place;
      host::FileHandle replaced;
      error = found.kind == host::EntryKind::Missing ? fresh.placeAt(path)
                                                     : fresh.replace(path, found.id, replaced);
    }
    if (error == HostError::Replaced)
      continue; // another file took the name meanwhile: it is looked at anew
    if (error != HostError::None) {
      cause = causeOf(stage, error, found);
      return false;
    }
    made.name = std::string(name);
    made.file = fresh.takeFile();
    if (error = host::identityOf(made.file.native(), made.id); error != HostError::None) {
      cause = hostErrorText(error);
      return false;
    }
    // The handle that writes is open until the one that reads is: the name
    // cannot have gone to a file of the same identity meanwhile.
    if (rule.writer == Writer::Command) {
      host::FileHandle reader;
      error = openAsFound(path, host::Access::Read, made.id, reader);
      if (error == HostError::Replaced)
        continue; // as above
      if (error != HostError::None) {
        cause = hostErrorText(error);
        return false;
      }
      made.file = std::move(reader);
    }
    return true;
  }
  cause = kTaken;
  return false;
}

HostError openAsFound(const std::string& path, host::Access access, const host::FileId& id,
                      host::FileHandle& out) {
  host::FileHandle file;
  if (HostError error = host::openExisting(path, access, file); error != HostError::None)
    return error;
  host::FileId opened;
  if (HostError error = host::identityOf(file.native(), opened); error != HostError::None)
    return error;
  if (!(opened == id))
    return HostError::Replaced;
  out = std::move(file);
  return HostError::None;
}

bool reopenWorkFile(const WorkFile& made, host::FileHandle& out, std::string& cause) {
  HostError error = openAsFound(hostFileName(made.name), host::Access::Read, made.id, out);
  if (error == HostError::None)
    return true;
  // Anything but a regular file at the name is not the file made either.
  cause = error == HostError::Replaced || error == HostError::AccessDenied ? kNotMade
                                                                           : hostErrorText(error);
  return false;
}

void openWorkFileForInput(int channel, const WorkFile& made, Place place) {
  host::FileHandle file;
  std::string cause;
  if (!reopenWorkFile(made, file, cause))
    raiseError(kPathFileAccessError, place, {made.name, cause});
  openChannelOn("I", channel, made.name, std::move(file), place);
}

bool openOwnWrittenFile(std::string_view name, WorkFile& found, std::string& cause) {
  cause.clear();
  host::FileHandle file;
  if (host::openExisting(hostFileName(name), host::Access::Read, file) != HostError::None)
    return false;
  bool othersWrite = false;
  HostError error = host::othersMayWrite(file.native(), othersWrite);
  if (error == HostError::None)
    error = host::identityOf(file.native(), found.id);
  if (error != HostError::None) {
    cause = hostErrorText(error);
    return false;
  }
  if (!host::isOwnFile(file.native())) {
    cause = kOtherUsers;
    return false;
  }
  if (othersWrite) {
    cause = kOthersWrite;
    return false;
  }
  found.name = std::string(name);
  found.file = std::move(file);
  return true;
}

bool openModel(std::string_view name, host::FileHandle& model) {
  return host::openForReading(hostFileName(name), host::FinalLink::FollowedWhenTrusted, model) ==
         HostError::None;
}

void removeLeftCopies(const std::string& directory, std::span<const std::string_view> names) {
  std::vector<std::string> entries;
  if (host::listDirectory(directory, entries) != HostError::None)
    return; // what is wrong with the folder is for the steps that use it
  for (const std::string& entry : entries) {
    std::optional<std::string_view> target = host::hiddenCopyTarget(entry);
    if (!target || std::none_of(names.begin(), names.end(), [&](std::string_view name) {
          return equalIgnoringCase(*target, name);
        }))
      continue;
    std::string path = host::joinPath(directory, entry);
    host::FileHandle left;
    // A lock that can be taken belongs to no running writer any more.
    if (host::openExisting(path, host::Access::Read, left) == HostError::None &&
        host::isOwnFile(left.native()) && host::tryLock(left.native()) == HostError::None)
      static_cast<void>(host::removeFile(path)); // a file left now is tried again next time
  }
}

} // namespace rt
