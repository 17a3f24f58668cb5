/*
 * Compares the date and time texts of fixed local times with the expected strings.
 */
#include "logsan/clock_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockText, DateMonthFirstAndTimeRoundedToTheSecond) {
  struct Case {
    host::LocalTime now;
    const char* date;
    const char* time;
  };
  // The last field rounds the second up from 50 on. Rounding past midnight gives 24:00:00 and
  // leaves the date as it was.
  const Case cases[] = {
      {{2006, 6, 23, 9, 5, 7, 49}, "06-23-2006", "09:05:07"},
      {{2006, 6, 23, 9, 5, 7, 50}, "06-23-2006", "09:05:08"},
      {{2026, 12, 31, 13, 59, 59, 50}, "12-31-2026", "14:00:00"},
      {{2026, 1, 1, 23, 59, 59, 99}, "01-01-2026", "24:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logsan::dateText(c.now), c.date);
    EXPECT_EQ(logsan::timeText(c.now), c.time);
  }
}

} // namespace
