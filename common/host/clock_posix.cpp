// Local time for POSIX hosts. Only generic POSIX code lives here.

#include "common/host/clock.h"

#include <ctime>
#include <sys/time.h>

namespace host {

LocalTime localTime() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm parts{};
  time_t seconds = now.tv_sec;
  ::localtime_r(&seconds, &parts);
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec > 59 ? 59 : parts.tm_sec,
          static_cast<int>(now.tv_usec / 10000)};
}

} // namespace host
