/*
 * Gives a work file the access of a model file. prepareWorkFile sets up a fresh file beside the
 * path, passes the model's access on to it and only then puts it under the name. It gives up
 * silently on failure, leaving the outcome to the step that writes the file; limitAccessTo works
 * on an existing file and tells whether it succeeded.
 */
#include "common/work_files.h"

#include "common/file_name.h"
#include "common/host/attributes.h"
#include "common/host/file.h"
#include "common/host/path.h"
#include "common/host/pending_file.h"

namespace rt {

namespace {

using host::HostError;

bool openModel(std::string_view name, host::FileHandle& model) {
  return host::openExisting(hostFileName(name), host::Access::Read, model) == HostError::None;
}

} // namespace

void prepareWorkFile(std::string_view name, host::NativeHandle model) {
  std::string path = hostFileName(name);
  host::EntryKind kind = host::entryKind(path);
  host::FileId found;
  if (kind == host::EntryKind::Regular) {
    host::FileHandle writable;
    // An existing file is replaced only if it can be opened for writing; its identity is kept for
    // replace to recognise it by. Anything neither regular nor missing is left alone.
    if (host::openExisting(path, host::Access::Write, writable) != HostError::None ||
        host::identityOf(writable.native(), found) != HostError::None)
      return;
  } else if (kind != host::EntryKind::Missing) {
    return;
  }
  std::string directory = host::parentOf(path);
  host::PendingFile fresh;
  // Created in the target's own directory, so that taking the name needs no move between file
  // systems. For "out.txt" the name begins with ".out.txt.copy-". Access is set before the file
  // takes its final name, so it never stands there without it.
  if (fresh.create(directory, host::joinPath(directory, "." + std::string(host::nameOf(path)) +
                                                            ".copy-")) != HostError::None ||
      host::shareAccess(model, fresh.handle()) != HostError::None)
    return;
  // A file that took the name meanwhile stays; the step that writes it
  // then finds it.
  host::FileHandle replaced;
  if (kind == host::EntryKind::Missing)
    static_cast<void>(fresh.placeAt(path));
  else
    static_cast<void>(fresh.replace(path, found, replaced));
}

void prepareWorkFile(std::string_view name, std::string_view modelName) {
  host::FileHandle model;
  // The model stays open during the call, which borrows its handle. If it cannot be opened,
  // nothing is changed.
  if (openModel(modelName, model))
    prepareWorkFile(name, model.native());
}

bool limitAccessTo(std::string_view name, std::string_view modelName) {
  host::FileHandle model;
  host::FileHandle file;
  // Stops at the first failure, so access is touched only once both files are open.
  return openModel(modelName, model) &&
         host::openExisting(hostFileName(name), host::Access::Read, file) == HostError::None &&
         host::limitAccess(model.native(), file.native()) == HostError::None;
}

} // namespace rt
