// The system's codes of errors for POSIX hosts: errno values, named by the
// C library where it names them (glibc from 2.32 on).

#include "common/host/result.h"

#include <cstring>

namespace host {

std::string codeText(std::uint32_t code) {
  std::string number = std::to_string(code);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  if (const char* name = ::strerrorname_np(static_cast<int>(code)))
    return std::string(name) + ", " + number;
#endif
  return number;
}

} // namespace host
