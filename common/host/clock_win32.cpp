// Local time for Windows hosts. Only Win32 code lives here.

#include "common/host/clock.h"

#include <windows.h>

namespace host {

LocalTime localTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear,
          now.wMonth,
          now.wDay,
          now.wHour,
          now.wMinute,
          now.wSecond > 59 ? 59 : now.wSecond,
          now.wMilliseconds / 10};
}

} // namespace host
