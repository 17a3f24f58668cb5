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

using host::ErrorKind;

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

// Which step of putting a new file at the name failed, and how.
enum class Stage { Make, Fill, Place };
struct StageFailure {
  Stage stage;
  host::Error error;
};

std::string causeOf(const StageFailure& failure, const host::EntryFacts& found) {
  if (failure.error == ErrorKind::AccessDenied) {
    if (failure.stage == Stage::Make)
      return std::string(kNoNewFile);
    // A file that the folder does not let this user replace or read.
    return std::string(found.kind == host::EntryKind::Regular && !found.own ? kOtherUsers
                                                                            : kNoNewFile);
  }
  if (failure.error == ErrorKind::Busy && failure.stage == Stage::Place)
    return std::string(kMountPoint);
  return hostErrorText(failure.error);
}

// Makes the new file `fresh` beside `path`, locked, with the access that
// `rule` gives it.
host::Result<void> makeNewFile(host::PendingFile& fresh, const std::string& path,
                               const WorkFileRule& rule) {
  RETURN_IF_ERROR(fresh.create(host::parentOf(path), host::hiddenPrefix(path)));
  // The lock tells a later clean-up that this file is still being made.
  RETURN_IF_ERROR(host::tryLock(fresh.handle()));
  if (rule.model != host::kInvalidHandle)
    return host::giveWorkFileAccess(rule.model, fresh.handle());
  return host::giveTrustedFileAccess(fresh.handle());
}

// Copies the bytes of the file `id` at `path` onto `to`, which gives no
// one access to them that the old file did not give.
host::Result<void> copyOldBytes(const std::string& path, const host::FileId& id,
                                host::NativeHandle to) {
  host::Result<host::FileHandle> old = openAsFound(path, host::Access::Read, id);
  if (!old)
    return old.error();
  RETURN_IF_ERROR(host::limitAccess(old->native(), to));
  if (host::Result<void, host::CopyError> copied = host::copyAll(old->native(), to, {}); !copied)
    return copied.error().error;
  return {};
}

// Puts `fresh` at `path` in place of the file that `found` saw there.
host::Result<void> placeNewFile(host::PendingFile& fresh, const std::string& path,
                                const host::EntryFacts& found) {
  if (found.kind == host::EntryKind::Missing)
    return fresh.placeAt(path);
  host::Result<host::FileHandle> replaced = fresh.replace(path, found.id);
  if (!replaced)
    return replaced.error();
  return {};
}

// Puts a new file of the run's own at `path`, in place of the file that
// `found` saw there, and hands it over open for reading and writing.
host::Result<host::FileHandle, StageFailure>
putNewFile(const std::string& path, const host::EntryFacts& found, const WorkFileRule& rule) {
  host::PendingFile fresh;
  if (host::Result<void> made = makeNewFile(fresh, path, rule); !made)
    return StageFailure{Stage::Make, made.error()};
  if (found.kind == host::EntryKind::Regular && rule.oldBytes == OldBytes::Kept) {
    if (host::Result<void> filled = copyOldBytes(path, found.id, fresh.handle()); !filled)
      return StageFailure{Stage::Fill, filled.error()};
  }
  if (host::Result<void> placed = placeNewFile(fresh, path, found); !placed)
    return StageFailure{Stage::Place, placed.error()};
  return fresh.takeFile();
}

} // namespace

host::Result<WorkFile, WorkFileCause> makeWorkFile(std::string_view name,
                                                   const WorkFileRule& rule) {
  std::string path = hostFileName(name);
  for (int tries = 0; tries < kTries; ++tries) {
    host::Result<host::EntryFacts> found = host::factsAt(path);
    if (!found)
      return hostErrorText(found.error());
    if (found->kind != host::EntryKind::Missing && found->kind != host::EntryKind::Regular)
      return WorkFileCause(kNotRegular);
    host::Result<host::FileHandle, StageFailure> fresh = putNewFile(path, *found, rule);
    if (!fresh && fresh.error().error == ErrorKind::Replaced)
      continue; // another file took the name meanwhile: it is looked at anew
    if (!fresh)
      return causeOf(fresh.error(), *found);
    WorkFile made{std::string(name), {}, std::move(*fresh)};
    host::Result<host::FileId> id = host::identityOf(made.file.native());
    if (!id)
      return hostErrorText(id.error());
    made.id = *id;
    // The handle that writes is open until the one that reads is: the name
    // cannot have gone to a file of the same identity meanwhile.
    if (rule.writer == Writer::Command) {
      host::Result<host::FileHandle> reader = openAsFound(path, host::Access::Read, made.id);
      if (reader.failedWith(ErrorKind::Replaced))
        continue; // as above
      if (!reader)
        return hostErrorText(reader.error());
      made.file = std::move(*reader);
    }
    return made;
  }
  return WorkFileCause(kTaken);
}

host::Result<host::FileHandle> openAsFound(const std::string& path, host::Access access,
                                           const host::FileId& id) {
  host::Result<host::FileHandle> file = host::openExisting(path, access);
  if (!file)
    return file;
  host::Result<host::FileId> opened = host::identityOf(file->native());
  if (!opened)
    return opened.error();
  if (!(*opened == id))
    return ErrorKind::Replaced;
  return file;
}

host::Result<host::FileHandle, WorkFileCause> reopenWorkFile(const WorkFile& made) {
  host::Result<host::FileHandle> file =
      openAsFound(hostFileName(made.name), host::Access::Read, made.id);
  if (file)
    return std::move(*file);
  // Anything but a regular file at the name is not the file made either.
  if (file.failedWith(ErrorKind::Replaced) || file.failedWith(ErrorKind::AccessDenied))
    return WorkFileCause(kNotMade);
  return hostErrorText(file.error());
}

void openWorkFileForInput(int channel, const WorkFile& made, Place place) {
  host::Result<host::FileHandle, WorkFileCause> file = reopenWorkFile(made);
  if (!file)
    raiseError(kPathFileAccessError, place, {made.name, file.error()});
  openChannelOn("I", channel, made.name, std::move(*file), place);
}

WorkFile workFileOrRaise(std::string_view name, host::Result<WorkFile, WorkFileCause> result,
                         Place place) {
  if (!result)
    raiseError(kPathFileAccessError, place, {std::string(name), result.error()});
  return std::move(*result);
}

host::Result<WorkFile, WorkFileCause> openOwnWrittenFile(std::string_view name) {
  host::Result<host::FileHandle> file = host::openExisting(hostFileName(name), host::Access::Read);
  if (!file)
    return WorkFileCause();
  host::Result<bool> othersWrite = host::othersMayWrite(file->native());
  if (!othersWrite)
    return hostErrorText(othersWrite.error());
  host::Result<host::FileId> id = host::identityOf(file->native());
  if (!id)
    return hostErrorText(id.error());
  if (!host::isOwnFile(file->native()))
    return WorkFileCause(kOtherUsers);
  if (*othersWrite)
    return WorkFileCause(kOthersWrite);
  return WorkFile{std::string(name), *id, std::move(*file)};
}

host::Result<host::FileHandle> openModel(std::string_view name) {
  return host::openForReading(hostFileName(name), host::FinalLink::FollowedWhenTrusted);
}

void removeLeftCopies(const std::string& directory, std::span<const std::string_view> names) {
  host::Result<std::vector<std::string>> entries = host::listDirectory(directory);
  if (!entries)
    return; // what is wrong with the folder is for the steps that use it
  for (const std::string& entry : *entries) {
    std::optional<std::string_view> target = host::hiddenCopyTarget(entry);
    if (!target || std::none_of(names.begin(), names.end(), [&](std::string_view name) {
          return equalIgnoringCase(*target, name);
        }))
      continue;
    std::string path = host::joinPath(directory, entry);
    // A lock that can be taken belongs to no running writer any more.
    host::Result<host::FileHandle> left = host::openExisting(path, host::Access::Read);
    if (left && host::isOwnFile(left->native()) && host::tryLock(left->native()))
      static_cast<void>(host::removeFile(path)); // a file left now is tried again next time
  }
}

} // namespace rt
