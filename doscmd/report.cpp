#include "doscmd/report.h"

#include "common/host_error_text.h"
#include "doscmd/messages.h"

#include "common/host/file.h"

#include <string>

namespace doscmd {

void reportError(std::string_view message, std::string_view name) {
  std::string line(message);
  if (!name.empty()) {
    line += " - ";
    line += name;
  }
  line += text::kLineEnd;
  // When standard error itself fails, there is nowhere left to tell it.
  static_cast<void>(host::writeAll(host::standardError(), line));
}

int writeOutput(host::NativeHandle handle, std::string_view bytes) {
  if (host::HostError error = host::writeAll(handle, bytes); error != host::HostError::None) {
    reportError(rt::hostErrorText(error));
    return kStatusFailure;
  }
  return kStatusSuccess;
}

} // namespace doscmd
