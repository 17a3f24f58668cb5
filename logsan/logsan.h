#pragma once

// logsan: checks the time stamps of the log files in the current folder and
// repairs each file in which they go backwards.

#include "common/number_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace logsan {

class CommandRunner;

// The whole run, from the banner to the end; `runner` carries out the
// listing and the repair commands.
void run(CommandRunner& runner);

// Checks one log file for time stamps that go backwards, reports each on
// the console and in logsan.err, and gives their number.
rt::Counter checkOrder(const std::string& name);

} // namespace logsan
