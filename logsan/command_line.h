#pragma once

// logsan's command line: none at all is the run it has always made;
// --check looks without repairing, --json with it shows what it finds as
// JSON Lines, a folder names where to work, and --help and --version show
// what the program is.

#include "logsan/logsan.h"

#include <span>
#include <string>
#include <string_view>

namespace logsan {

struct [[nodiscard]] Options {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  RunMode mode = RunMode::Repair;
  bool json = false;  // only with CheckOnly
  std::string folder; // empty: the current one
};

// The options of `arguments` (after the program's name). A command line
// that logsan does not take throws the tools' usage error.
Options parseOptions(std::span<const std::string_view> arguments);

// What --help shows, in code page 850, each line ending with CR LF.
std::string helpText();

} // namespace logsan
