#pragma once

// How seqlin stops early. A failing step throws the fatal end (rt::FatalEnd)
// with its German one-line message; a break request throws the break
// (rt::BreakEnd, rt::raiseBreakIfRequested). Both unwind to the tools'
// frame, so every temporary file is closed, and gone, on the way out.

#include "common/host/result.h"

#include <string_view>

namespace seqlin {

// Throws the fatal end for `action` (what could not be done) and its host
// reason.
[[noreturn]] void fail(std::string_view action, host::Error error);
// Throws the fatal end for `action` and a reason in words.
[[noreturn]] void fail(std::string_view action, std::string_view reason);

} // namespace seqlin
