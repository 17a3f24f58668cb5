#include "doscmd/redirection.h"

#include "common/host/attributes.h"
#include "common/host/file.h"
#include "common/host_error_text.h"
#include "doscmd/dos_names.h"
#include "doscmd/messages.h"
#include "doscmd/report.h"

namespace doscmd {

namespace {

// Opens a redirection's file; gives the message of a failure, or nothing.
// Output goes only into a file of the user's own, looked at before a byte
// of it changes: in a shared folder a name may hold another user's file.
// Input follows a symbolic link only where the link belongs to the user or
// to root, so that a link planted by another user never feeds a program
// lines that only this user may read.
std::string_view openFor(const Redirection& redirection, host::FileHandle& out) {
  bool reading = redirection.kind == RedirectionKind::Input;
  host::HostError error = host::HostError::None;
  if (isNullDevice(redirection.target))
    return rt::hostErrorText(
        host::openNullDevice(reading ? host::Access::Read : host::Access::Write, out));
  std::string path = host::resolveName(redirection.target);
  switch (redirection.kind) {
  case RedirectionKind::Input:
    return rt::hostErrorText(host::openForReading(path, host::FinalLink::FollowedWhenTrusted, out));
  case RedirectionKind::Output:
    error = host::openWritable(path, out);
    break;
  case RedirectionKind::Append:
    error = host::openAppending(path, out);
    break;
  }
  if (error != host::HostError::None)
    return rt::hostErrorText(error);
  if (!host::isOwnFile(out.native())) {
    out = host::FileHandle();
    return text::kOtherUsersFile;
  }
  std::int64_t length = 0;
  if (redirection.kind == RedirectionKind::Output) {
    // Only a file with bytes is cut: a file system may take the cut of a
    // file for the sign of a rewrite and force its new bytes to the device
    // when it is closed, which a file just made does not need.
    error = host::lengthOf(out.native(), length);
    if (error == host::HostError::None && length > 0)
      error = host::truncateAt(out.native(), 0);
  }
  return rt::hostErrorText(error);
}

} // namespace

bool CommandStreams::open(std::span<const Redirection> redirections) {
  for (const Redirection& redirection : redirections) {
    host::FileHandle& slot = redirection.kind == RedirectionKind::Input ? input_ : output_;
    if (std::string_view failure = openFor(redirection, slot); !failure.empty()) {
      reportError(failure, redirection.target);
      return false;
    }
  }
  return true;
}

} // namespace doscmd
