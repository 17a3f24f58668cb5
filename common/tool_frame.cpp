#include "common/tool_frame.h"

#include "common/host/file.h"
#include "common/host_error_text.h"
#include "common/locale_text.h"

#include <new>

namespace rt {

ToolError usageError(std::string line, std::string usage) {
  return {std::move(line), kToolUsage, std::move(usage)};
}

host::Result<void> writeToolText(host::NativeHandle handle, std::string_view text) {
  return host::writeAll(handle, LocaleForm::user().text(text));
}

int printToolText(std::string_view programPrefix, std::string_view text, int failureStatus) {
  if (host::Result<void> written = writeToolText(host::standardOutput(), text); !written)
    throw ToolError{std::string(programPrefix) + "Standardausgabe nicht schreibbar (" +
                        hostErrorText(written.error()) + ").",
                    failureStatus,
                    {}};
  return kToolSuccess;
}

void reportToolLine(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  static_cast<void>(writeToolText(host::standardError(), text));
}

int runTool(std::string_view memoryPrefix, const std::function<int()>& steps, int failureStatus) {
  try {
    return steps();
  } catch (const ToolError& error) {
    reportToolLine(error.line);
    if (!error.usage.empty())
      static_cast<void>(writeToolText(host::standardError(), error.usage));
    return error.status;
  } catch (const std::bad_alloc&) {
    reportToolLine(std::string(memoryPrefix) + "Nicht gen\x81gend Arbeitsspeicher.");
    return failureStatus;
  }
}

} // namespace rt
