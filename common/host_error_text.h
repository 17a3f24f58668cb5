#pragma once

// German texts, in code page 850, for the errors that a host service
// reports; for the messages of programs that name the cause of a failure.
// An error of no known kind is named by the system's code, so that the
// text always says what failed.

#include "common/host/result.h"

#include <string>

namespace rt {

std::string hostErrorText(host::Error error);

} // namespace rt
