/*
 * Turns the command line into one run of the log check: help and version text are answered at
 * once, otherwise the process moves to the requested folder and starts the run there.
 */
#include "logsan/banner.h"
#include "logsan/command_line.h"
#include "logsan/logsan.h"
#include "logsan/repair.h"

#include "common/host/process.h"
#include "common/host_error_text.h"
#include "common/program.h"
#include "common/tool_frame.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // Status 2 for failures here, which keeps them apart from 1, a log that still goes backwards.
  constexpr int kTrouble = logsan::kStatusTrouble;
  return rt::runTool(
      "logsan: ",
      [&] {
        logsan::Options options = logsan::parseOptions(arguments);
        // Help and version return before the folder is entered, so an unusable folder cannot stop
        // them.
        if (options.action == logsan::Options::Action::Help)
          return rt::printToolText("logsan: ", logsan::helpText(), kTrouble);
        if (options.action == logsan::Options::Action::Version)
          return rt::printToolText("logsan: ", rt::versionText("logsan", logsan::kBanner),
                                   kTrouble);
        // The run works in the folder as if it had been started there.
        if (!options.folder.empty()) {
          // Must precede the run, which looks for logs in the current folder; a failed change
          // throws, so the wrong folder is never repaired.
          if (host::Result<void> changed = host::changeDirectory(options.folder); !changed)
            throw rt::ToolError{"logsan: " + options.folder + ": " +
                                    rt::hostErrorText(changed.error()),
                                kTrouble,
                                {}};
        }
        logsan::InterpreterRunner interpreter;
        logsan::Report report = options.json ? logsan::Report::Json : logsan::Report::Console;
        // JSON Lines have standard output to themselves.
        if (options.json)
          options.console.standardOutput = rt::StandardOutputUse::Data;
        // Takes the console settings as they stand now, so the JSON adjustment has to come first.
        rt::runProgram("LOGSAN", [&] { logsan::run(interpreter, options.mode, report); },
                       {.failureStatus = kTrouble, .console = options.console});
      },
      kTrouble);
}
