#pragma once

// Date and time fields of the run log.

#include "common/host/clock.h"

#include <string>

namespace logsan {

// "MM-DD-YYYY".
std::string dateText(const host::LocalTime& now);
// "HH:MM:SS", rounded to the whole second: from half a second before
// midnight on it reads 24:00:00.
std::string timeText(const host::LocalTime& now);

} // namespace logsan
