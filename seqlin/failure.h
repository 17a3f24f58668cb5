#pragma once

// How seqlin stops early. A failing step throws Failure with its German
// one-line message; a break request throws Interrupted. Both unwind to the
// program frame, so every temporary file is closed, and gone, on the way
// out.

#include "common/host/result.h"

#include <string>
#include <string_view>

namespace seqlin {

struct Failure {
  std::string message; // code page 850, without the program name and line end
};

struct Interrupted {};

// Throws a Failure for `action` (what could not be done) and its host reason.
[[noreturn]] void fail(std::string_view action, host::Error error);
// Throws a Failure for `action` and a reason in words.
[[noreturn]] void fail(std::string_view action, std::string_view reason);

// Throws Interrupted once a break (SIGINT, SIGTERM, SIGHUP) was requested.
void checkBreak();

} // namespace seqlin
