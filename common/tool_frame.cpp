#include "common/tool_frame.h"

#include "common/code_page.h"
#include "common/host/file.h"
#include "common/host/terminal.h"
#include "common/host_error_text.h"

#include <new>

namespace rt {

namespace {

// The character set of the user's locale does not change while a tool runs.
bool screenIsUtf8() {
  static const bool utf8 = host::localeIsUtf8();
  return utf8;
}

// The text as a UTF-8 terminal shows it: each byte as its character in the
// code page, the line ends as they are.
std::string utf8Form(std::string_view text) {
  std::string shown;
  shown.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\r' || c == '\n')
      shown += c;
    else
      shown += codePageToUtf8(static_cast<unsigned char>(c));
  }
  return shown;
}

} // namespace

ToolError usageError(std::string line, std::string usage) {
  return {std::move(line), kToolUsage, std::move(usage)};
}

host::HostError writeToolText(host::NativeHandle handle, std::string_view text) {
  if (host::isTerminal(handle) && screenIsUtf8())
    return host::writeAll(handle, utf8Form(text));
  return host::writeAll(handle, text);
}

int printToolText(std::string_view programPrefix, std::string_view text) {
  if (host::HostError error = writeToolText(host::standardOutput(), text);
      error != host::HostError::None)
    throw ToolError{std::string(programPrefix) + "Standardausgabe nicht schreibbar (" +
                        std::string(hostErrorText(error)) + ").",
                    kToolFailure,
                    {}};
  return kToolSuccess;
}

void reportToolLine(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  static_cast<void>(writeToolText(host::standardError(), text));
}

int runTool(std::string_view memoryPrefix, const std::function<int()>& steps) {
  try {
    return steps();
  } catch (const ToolError& error) {
    reportToolLine(error.line);
    if (!error.usage.empty())
      static_cast<void>(writeToolText(host::standardError(), error.usage));
    return error.status;
  } catch (const std::bad_alloc&) {
    reportToolLine(std::string(memoryPrefix) + "Nicht gen\x81gend Arbeitsspeicher.");
    return kToolFailure;
  }
}

} // namespace rt
