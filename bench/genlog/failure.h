#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace genlog {

// The generator's one way out on a failure: a message on standard error
// and exit status 1.
[[noreturn]] inline void fail(const std::string& message) {
  std::fprintf(stderr, "genlog: %s\n", message.c_str());
  std::exit(1);
}

} // namespace genlog
