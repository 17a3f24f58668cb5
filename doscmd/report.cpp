/*
 * Turns a failed write into one error line and the status 1, so callers need only pass the status
 * on.
 */
#include "doscmd/report.h"

#include "common/host_error_text.h"
#include "common/tool_frame.h"
#include "doscmd/messages.h"

#include "common/host/file.h"

#include <string>

namespace doscmd {

void reportError(std::string_view message, std::string_view name) {
  std::string line(message);
  // With the name "a.txt", "Not found" becomes "Not found - a.txt".
  if (!name.empty()) {
    line += " - ";
    line += name;
  }
  rt::reportToolLine(line);
}

namespace {

int statusOf(const host::Result<void>& written) {
  if (written)
    return kStatusSuccess;
  // No file name is known here, so the message stands alone.
  reportError(rt::hostErrorText(written.error()));
  return kStatusFailure;
}

} // namespace

int writeOutput(host::NativeHandle handle, std::string_view bytes) {
  return statusOf(host::writeAll(handle, bytes));
}

int writeText(host::NativeHandle handle, std::string_view text) {
  return statusOf(rt::writeToolText(handle, text));
}

} // namespace doscmd
