#include "common/tool_frame.h"

#include "common/host/file.h"
#include "common/host/terminal.h"
#include "common/host_error_text.h"
#include "common/locale_text.h"

#include <new>

namespace rt {

FatalEnd usageError(std::string line, std::string usage) {
  return {std::move(line), kToolUsage, std::move(usage)};
}

host::Result<void> writeToolText(host::NativeHandle handle, std::string_view text) {
  const LocaleForm& form = host::isTerminal(handle) ? LocaleForm::screen() : LocaleForm::user();
  return host::writeAll(handle, form.text(text));
}

int printToolText(std::string_view programPrefix, std::string_view text, int failureStatus) {
  if (host::Result<void> written = writeToolText(host::standardOutput(), text); !written)
    throw FatalEnd(std::string(programPrefix) + "Standardausgabe nicht schreibbar (" +
                       hostErrorText(written.error()) + ").",
                   failureStatus);
  return kToolSuccess;
}

void reportToolLine(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  static_cast<void>(writeToolText(host::standardError(), text));
}

int runTool(std::string_view programPrefix, const std::function<int()>& steps, int failureStatus) {
  try {
    return steps();
  } catch (const FatalEnd& end) {
    if (end.isReport()) {
      reportToolLine(causeLine(programPrefix, end.number(), end.detail()));
      return failureStatus;
    }
    if (!end.line().empty())
      reportToolLine(end.line());
    if (!end.usage().empty())
      static_cast<void>(writeToolText(host::standardError(), end.usage()));
    return end.status();
  } catch (const std::bad_alloc&) {
    reportToolLine(std::string(programPrefix) + "Nicht gen\x81gend Arbeitsspeicher.");
    return failureStatus;
  } catch (const BreakEnd& broke) {
    host::endByBreak(broke.signal());
  }
}

} // namespace rt
