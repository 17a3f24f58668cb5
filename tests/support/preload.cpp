#include "tests/support/preload.h"

#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#endif

#include <stdexcept>

namespace testing_support {

namespace {

// The file of the address sanitizer's run-time that this test program
// runs with, or nothing when it runs without.
std::string sanitizerRunTime() {
#if defined(__SANITIZE_ADDRESS__)
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&__asan_region_is_poisoned), &info) == 0 ||
      info.dli_fname == nullptr ||
      std::string_view(info.dli_fname).find(".so") == std::string_view::npos)
    throw std::runtime_error("the address sanitizer's run-time is not a library of its own");
  return info.dli_fname;
#else
  return {};
#endif
}

} // namespace

std::string preloading(std::string_view name) {
  std::string runTime = sanitizerRunTime();
  std::string library = programPath(name);
  return runTime.empty() ? library : runTime + ":" + library;
}

} // namespace testing_support
