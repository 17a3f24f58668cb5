/*
 * Opens the files that a command's redirections name: open takes them in line order, openFor
 * chooses how each is opened, and the handle lands in the slot for its direction.
 */
#include "doscmd/redirection.h"

#include "common/host/file.h"
#include "common/host_error_text.h"
#include "doscmd/dos_names.h"
#include "doscmd/messages.h"
#include "doscmd/report.h"

namespace doscmd {

namespace {

host::HostError openFor(const Redirection& redirection, host::FileHandle& out) {
  bool reading = redirection.kind == RedirectionKind::Input;
  // Tested before the name is resolved, so the null device is never looked up as a file.
  if (isNullDevice(redirection.target))
    return host::openNullDevice(reading ? host::Access::Read : host::Access::Write, out);
  std::string path = host::resolveName(redirection.target);
  switch (redirection.kind) {
  case RedirectionKind::Input:
    return host::openExisting(path, host::Access::Read, out);
  case RedirectionKind::Output:
    return host::openTruncated(path, out);
  case RedirectionKind::Append:
    return host::openAppending(path, out);
  }
  return host::HostError::Other;
}

} // namespace

bool CommandStreams::open(std::span<const Redirection> redirections) {
  for (const Redirection& redirection : redirections) {
    // Output and Append share a slot, so with "> a >> b" both files are opened, but b is the one
    // that stays.
    host::FileHandle& slot = redirection.kind == RedirectionKind::Input ? input_ : output_;
    if (host::HostError error = openFor(redirection, slot); error != host::HostError::None) {
      reportError(rt::hostErrorText(error), redirection.target);
      return false;
    }
  }
  return true;
}

} // namespace doscmd
