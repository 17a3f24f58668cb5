#include "doscmd/redirection.h"

#include "common/host/attributes.h"
#include "common/host/file.h"
#include "common/host_error_text.h"
#include "doscmd/dos_names.h"
#include "doscmd/messages.h"
#include "doscmd/report.h"

namespace doscmd {

namespace {

// A redirection's file, or the message of the failure to open it.
using Opened = host::Result<host::FileHandle, std::string>;

Opened openedOrMessage(host::Result<host::FileHandle> opened) {
  if (!opened)
    return rt::hostErrorText(opened.error());
  return std::move(*opened);
}

// Opens a redirection's file. Output goes only into a file of the user's
// own, looked at before a byte of it changes: in a shared folder a name
// may hold another user's file. Input follows a symbolic link only where
// the link belongs to the user or to root, so that a link planted by
// another user never feeds a program lines that only this user may read.
Opened openFor(const Redirection& redirection) {
  bool reading = redirection.kind == RedirectionKind::Input;
  if (isNullDevice(redirection.target))
    return openedOrMessage(
        host::openNullDevice(reading ? host::Access::Read : host::Access::Write));
  std::string path = host::resolveName(redirection.target);
  if (reading)
    return openedOrMessage(host::openForReading(path, host::FinalLink::FollowedWhenTrusted));
  host::Result<host::FileHandle> output = redirection.kind == RedirectionKind::Output
                                              ? host::openWritable(path)
                                              : host::openAppending(path);
  if (!output)
    return rt::hostErrorText(output.error());
  if (!host::isOwnFile(output->native()))
    return std::string(text::kOtherUsersFile);
  if (redirection.kind == RedirectionKind::Output) {
    if (host::Result<void> emptied = host::emptyForOutput(output->native()); !emptied)
      return rt::hostErrorText(emptied.error());
  }
  return std::move(*output);
}

} // namespace

bool CommandStreams::open(std::span<const Redirection> redirections) {
  for (const Redirection& redirection : redirections) {
    host::FileHandle& slot = redirection.kind == RedirectionKind::Input ? input_ : output_;
    Opened opened = openFor(redirection);
    if (!opened) {
      reportError(opened.error(), redirection.target);
      return false;
    }
    slot = std::move(*opened);
  }
  return true;
}

} // namespace doscmd
