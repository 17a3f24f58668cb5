/*
 * Formats a local time as fixed-width fields for the run log, padding with zeros so that the
 * records line up.
 */
#include "logsan/clock_text.h"

#include <cstdio>

namespace logsan {

namespace {

std::string twoDigits(int value) {
  char text[12];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

} // namespace

std::string dateText(const host::LocalTime& now) {
  char year[12];
  std::snprintf(year, sizeof year, "%04d", now.year);
  return twoDigits(now.month) + "-" + twoDigits(now.day) + "-" + year;
}

std::string timeText(const host::LocalTime& now) {
  // The carry goes up by hand: 12:59:59 with 50 hundredths makes second 60, then minute 60, and
  // reads 13:00:00.
  int second = now.second + (now.hundredths >= 50 ? 1 : 0);
  int minute = now.minute;
  int hour = now.hour;
  if (second == 60) {
    second = 0;
    ++minute;
  }
  if (minute == 60) {
    minute = 0;
    ++hour;
  }
  return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
}

} // namespace logsan
