#pragma once

// The frame of the tools that read a command line of their own and speak
// through standard output and standard error only (seqlin, doscmd), and the
// texts of every program's own: they are written in code page 850 with CR
// LF and go out, wherever they go, in the form of the user's locale
// (common/locale_text.h). A fault ends the tool as one German line on
// standard error and an exit status. logsan and linedrop run inside this
// frame too, and inside it in their own, with the fatal-error report
// (common/program.h).

#include "common/host/handle.h"
#include "common/host/result.h"
#include "common/program_end.h"

#include <functional>
#include <string>
#include <string_view>

namespace rt {

inline constexpr int kToolSuccess = 0;
inline constexpr int kToolFailure = 1;
// A command line that the tool does not accept.
inline constexpr int kToolUsage = 2;

// The usage error: the line, then the usage text, and status 2.
FatalEnd usageError(std::string line, std::string usage);

// Writes a text of the tool's own (code page 850 bytes, lines ending with CR
// LF) to `handle` in the form of the user's locale.
host::Result<void> writeToolText(host::NativeHandle handle, std::string_view text);

// Writes a text of the tool's own to standard output, as writeToolText
// writes, and gives the status of success; a write that fails throws the
// fatal end that names its cause after `programPrefix` ("logsan: "), with
// `failureStatus`.
int printToolText(std::string_view programPrefix, std::string_view text,
                  int failureStatus = kToolFailure);

// One line and CR LF on standard error, as writeToolText writes. Nothing is
// left to report a failure of standard error itself to.
void reportToolLine(std::string_view line);

// The frame of every program: runs `steps` and returns the exit status they
// return, for main to return. A fatal end that they throw is told on
// standard error and gives its status: a tool's fault its line, its usage
// and its status; a run-time error a line of `programPrefix` ("seqlin: ")
// and its cause, and `failureStatus`. A lack of memory gives the line
// `programPrefix` "Nicht genügend Arbeitsspeicher." and `failureStatus`. A
// break ends the process here, by its signal, once the steps have unwound.
int runTool(std::string_view programPrefix, const std::function<int()>& steps,
            int failureStatus = kToolFailure);

} // namespace rt
