#pragma once

// The libraries of the tests that are loaded into a program before its
// own (LD_PRELOAD), to hold it at a point or to fail one of its calls.

#include <string>
#include <string_view>

namespace testing_support {

// The value of LD_PRELOAD that loads the built library `name`, which the
// test program names among its programs. In a build under the address
// sanitizer, whose run-time must be the first library of a program, that
// run-time comes first.
std::string preloading(std::string_view name);

} // namespace testing_support
