#pragma once

// The host's local calendar date and time of day.

namespace host {

struct LocalTime {
  int year;
  int month;      // 1 to 12
  int day;        // 1 to 31
  int hour;       // 0 to 23
  int minute;     // 0 to 59
  int second;     // 0 to 59
  int hundredths; // 0 to 99
};

LocalTime localTime();

} // namespace host
