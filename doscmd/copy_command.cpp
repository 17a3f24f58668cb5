#include "doscmd/copy_command.h"

#include "common/atomic_file.h"
#include "common/host/file.h"
#include "common/host_error_text.h"
#include "doscmd/dos_names.h"
#include "doscmd/messages.h"
#include "doscmd/report.h"

#include <string>
#include <string_view>

namespace doscmd {

namespace {

// The source follows a symbolic link only where the link belongs to the
// user or to root, as an input redirection does.
host::Result<host::FileHandle> openSource(const std::string& name) {
  if (isNullDevice(name))
    return host::openNullDevice(host::Access::Read);
  return host::openForReading(host::resolveName(name), host::FinalLink::FollowedWhenTrusted);
}

// Copies every byte; a failure is reported with the name of the file that
// failed. A break request stops the copy without a message.
bool copyBytes(host::NativeHandle from, std::string_view fromName, host::NativeHandle to,
               std::string_view toName, bool flushFollows) {
  host::Result<void, host::CopyError> copied =
      host::copyAll(from, to, host::CopyMode{.breakable = true, .flushFollows = flushFollows});
  if (copied)
    return true;
  const host::CopyError& failed = copied.error();
  if (failed.error != host::ErrorKind::Interrupted)
    reportError(rt::hostErrorText(failed.error),
                failed.side == host::CopySide::Source ? fromName : toName);
  return false;
}

bool copyToNullDevice(host::NativeHandle source, std::string_view sourceName,
                      std::string_view targetName) {
  host::Result<host::FileHandle> target = host::openNullDevice(host::Access::Write);
  if (!target) {
    reportError(rt::hostErrorText(target.error()), targetName);
    return false;
  }
  return copyBytes(source, sourceName, target->native(), targetName, false);
}

// The new version of the target replaces only the file that bore its name
// when the copy began, and takes all its attributes; a target that is not a
// regular file, or that may not be written, is refused, since a rename
// would replace even a read-only file, and the copy never replaces or
// writes through a symbolic link. It reaches the device before the copy
// reports success when it replaces bytes, which may exist nowhere else; a
// new or empty target loses nothing to a crash.
bool replaceTarget(host::NativeHandle source, std::string_view sourceName,
                   std::string_view targetName) {
  std::string target = host::resolveName(targetName);
  if (host::isSameFile(source, target)) {
    reportError(text::kCopyOntoItself);
    return false;
  }
  rt::AtomicFile replacement;
  if (host::Result<void> created = replacement.create(target); !created) {
    reportError(rt::hostErrorText(created.error()), targetName);
    return false;
  }
  bool onDevice = replacement.replacesData();
  if (host::Result<std::int64_t> size = host::lengthOf(source))
    host::reserveSpace(replacement.handle(), *size);
  if (!copyBytes(source, sourceName, replacement.handle(), targetName, onDevice))
    return false;
  if (host::Result<void> committed = replacement.commit(
          onDevice ? rt::AtomicFile::Durability::OnDevice : rt::AtomicFile::Durability::InCache);
      !committed) {
    reportError(rt::hostErrorText(committed.error()), targetName);
    if (!replacement.displaced().empty())
      reportError(std::string(text::kOtherFileAt) + replacement.displaced() + ".");
    return false;
  }
  return true;
}

} // namespace

int copyCommand(std::span<const std::string> arguments, host::NativeHandle output) {
  if (arguments.size() != 2) {
    reportError(text::kCopyUsage);
    return kStatusFailure;
  }
  const std::string& sourceName = arguments[0];
  const std::string& targetName = arguments[1];
  host::Result<host::FileHandle> source = openSource(sourceName);
  if (!source) {
    reportError(rt::hostErrorText(source.error()), sourceName);
    return kStatusFailure;
  }
  bool copied = isNullDevice(targetName)
                    ? copyToNullDevice(source->native(), sourceName, targetName)
                    : replaceTarget(source->native(), sourceName, targetName);
  if (!copied)
    return kStatusFailure;
  return writeOutput(output, std::string(text::kOneFileCopied) + std::string(text::kLineEnd));
}

} // namespace doscmd
