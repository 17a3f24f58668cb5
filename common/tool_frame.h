#pragma once

// The frame of the tools that read a command line of their own and speak
// through standard output and standard error only (seqlin, doscmd), and the
// texts of every program's own: they are written in code page 850 with CR
// LF and go out, wherever they go, in the form of the user's locale
// (common/locale_text.h). A fault ends the tool as one German line on
// standard error and an exit status. logsan and linedrop have the
// fatal-error report instead (common/program.h).

#include "common/host/handle.h"
#include "common/host/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace rt {

inline constexpr int kToolSuccess = 0;
inline constexpr int kToolFailure = 1;
// A command line that the tool does not accept.
inline constexpr int kToolUsage = 2;

// A fault that ends the tool: `line` (code page 850, without its line end)
// goes to standard error, then `usage` when there is one, and the tool ends
// with `status`.
struct ToolError {
  std::string line;
  int status = kToolFailure;
  std::string usage; // whole lines, each ending with CR LF
};

// The usage error: the line, the usage text, status 2.
ToolError usageError(std::string line, std::string usage);

// Writes a text of the tool's own (code page 850 bytes, lines ending with CR
// LF) to `handle` in the form of the user's locale.
host::Result<void> writeToolText(host::NativeHandle handle, std::string_view text);

// Writes a text of the tool's own to standard output, as writeToolText
// writes, and gives the status of success; a write that fails throws the
// ToolError that names its cause after `programPrefix` ("logsan: "), with
// `failureStatus`.
int printToolText(std::string_view programPrefix, std::string_view text,
                  int failureStatus = kToolFailure);

// One line and CR LF on standard error, as writeToolText writes. Nothing is
// left to report a failure of standard error itself to.
void reportToolLine(std::string_view line);

// Runs `steps` and returns the exit status they return. A ToolError that
// they throw is reported and gives its status; a lack of memory gives the
// line `memoryPrefix` "Nicht genügend Arbeitsspeicher." and `failureStatus`.
int runTool(std::string_view memoryPrefix, const std::function<int()>& steps,
            int failureStatus = kToolFailure);

} // namespace rt
