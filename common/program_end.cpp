#include "common/program_end.h"

#include "common/messages.h"

#include <utility>

namespace rt {

FatalEnd::FatalEnd(int number, Place place, ErrorDetail detail)
    : number_(number), place_(place), detail_(std::move(detail)) {}

FatalEnd::FatalEnd(std::string line, int status, std::string usage)
    : line_(std::move(line)), usage_(std::move(usage)), status_(status) {}

const char* FatalEnd::what() const noexcept {
  return isReport() ? messageText(kMsgErrorBase + number_).data() : line_.c_str();
}

const char* BreakEnd::what() const noexcept {
  return messageText(kMsgInterrupted).data();
}

std::string causeLine(std::string_view programPrefix, int number, const ErrorDetail& detail) {
  std::string line(programPrefix);
  if (!detail.file.empty())
    line += detail.file + ": ";
  line += detail.cause.empty() ? messageText(kMsgErrorBase + number) : detail.cause;
  return line;
}

void raiseBreakIfRequested() {
  if (host::breakRequested())
    throw BreakEnd(host::requestedBreak());
}

} // namespace rt
