#include "copy_command.h"

#include "atomic_file.h"
#include "dos_names.h"
#include "host/file.h"
#include "messages.h"
#include "host_error_text.h"
#include "report.h"

#include "host/file.h"

#include <string_view>
#include <vector>

namespace doscmd {

namespace {

using host::HostError;

constexpr std::size_t kChunk = 64 * 1024;

HostError openSource(const std::string& name, host::FileHandle& in) {
  if (isNullDevice(name))
    return host::openNullDevice(host::Access::Read, in);
  return host::openExisting(host::resolveName(name), host::Access::Read, in);
}

// Copies every byte; a failure is reported with the name of the file that
// failed.
bool copyBytes(int from, std::string_view fromName, int to, std::string_view toName) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    std::size_t got = 0;
    if (HostError error = host::readSome(from, buffer, got); error != HostError::None) {
      reportError(rt::hostErrorText(error), fromName);
      return false;
    }
    if (got == 0)
      return true;
    if (HostError error = host::writeAll(to, std::span<const char>(buffer.data(), got));
        error != HostError::None) {
      reportError(rt::hostErrorText(error), toName);
      return false;
    }
  }
}

bool copyToNullDevice(int source, std::string_view sourceName, std::string_view targetName) {
  host::FileHandle target;
  if (HostError error = host::openNullDevice(host::Access::Write, target);
      error != HostError::None) {
    reportError(rt::hostErrorText(error), targetName);
    return false;
  }
  return copyBytes(source, sourceName, target.native(), targetName);
}

// The permission bits that the new version of the target gets: those of
// the existing file, or those of a new file. Refuses a target that may not
// be written, since a rename would replace even a read-only file.
bool checkTarget(int source, const std::string& target, std::string_view targetName,
                 unsigned& mode) {
  mode = host::newFileMode();
  host::EntryKind kind = host::entryKind(target);
  if (kind == host::EntryKind::Missing)
    return true;
  if (host::isSameFile(source, target)) {
    reportError(text::kCopyOntoItself);
    return false;
  }
  if (kind != host::EntryKind::Regular) {
    reportError(rt::hostErrorText(HostError::AccessDenied), targetName);
    return false;
  }
  host::FileHandle probe;
  HostError error = host::openExisting(target, host::Access::Write, probe);
  if (error == HostError::None)
    error = host::permissionsOf(target, mode);
  if (error != HostError::None) {
    reportError(rt::hostErrorText(error), targetName);
    return false;
  }
  return true;
}

bool replaceTarget(int source, std::string_view sourceName, std::string_view targetName) {
  std::string target = host::resolveName(targetName);
  unsigned mode = 0;
  if (!checkTarget(source, target, targetName, mode))
    return false;
  AtomicFile replacement;
  if (HostError error = replacement.create(target); error != HostError::None) {
    reportError(rt::hostErrorText(error), targetName);
    return false;
  }
  if (!copyBytes(source, sourceName, replacement.handle(), targetName))
    return false;
  if (HostError error = replacement.commit(mode); error != HostError::None) {
    reportError(rt::hostErrorText(error), targetName);
    return false;
  }
  return true;
}

} // namespace

int copyCommand(std::span<const std::string> arguments, int output) {
  if (arguments.size() != 2) {
    reportError(text::kCopyUsage);
    return kStatusFailure;
  }
  const std::string& sourceName = arguments[0];
  const std::string& targetName = arguments[1];
  host::FileHandle source;
  if (HostError error = openSource(sourceName, source); error != HostError::None) {
    reportError(rt::hostErrorText(error), sourceName);
    return kStatusFailure;
  }
  bool copied = isNullDevice(targetName) ? copyToNullDevice(source.native(), sourceName, targetName)
                                         : replaceTarget(source.native(), sourceName, targetName);
  if (!copied)
    return kStatusFailure;
  return writeOutput(output, std::string(text::kOneFileCopied) + std::string(text::kLineEnd));
}

} // namespace doscmd
