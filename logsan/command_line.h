#pragma once

// logsan's command line: none at all is the run it has always made;
// --check looks without repairing, -q keeps a run quiet when all is well,
// --json gives what --check found as JSON Lines, --utf8 gives redirected
// output in the locale's form, a folder names where to work, and --help
// and --version show what the program is.

#include "logsan/logsan.h"

#include "common/console.h"

#include <span>
#include <string>
#include <string_view>

namespace logsan {

struct [[nodiscard]] Options {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  RunMode mode = RunMode::Repair;
  rt::ConsoleSettings console; // -q, --utf8
  bool json = false;           // --json, only with --check
  std::string folder;          // empty: the current one
};

// The options of `arguments` (after the program's name). A command line
// that logsan does not take throws the tools' usage error.
Options parseOptions(std::span<const std::string_view> arguments);

// What --help shows, in code page 850, each line ending with CR LF.
std::string helpText();

} // namespace logsan
