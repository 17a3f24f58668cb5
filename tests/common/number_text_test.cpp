/*
 * Tables pin how numbers become text and in which order two byte strings stand. The number rows
 * share one shape: at most seven significant digits, exponent form from 1E+07 on, and a blank
 * where a minus would stand. Whole counters have to follow it as well as doubles do.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

namespace {

using rt::compareText;

struct NumberCase {
  double value;
  const char* text;
};

// Every value is a single-precision value widened to double, as counters
// were.
TEST(NumberText, WorkedExamples) {
  const NumberCase cases[] = {
      {0, " 0"},
      {7, " 7"},
      {1234567, " 1234567"},
      {9999999, " 9999999"},
      {10000000, " 1E+07"},
      {10000005, " 1.000001E+07"},
      {10000004, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {16777216, " 1.677722E+07"},
      {-7, "-7"},
      {0.5, " .5"},
      {1.5, " 1.5"},
      {0.0000001, " .0000001"},
      {0.00000012, " 1.2E-07"},
  };
  for (const auto& c : cases) {
    // 0.0000001 has no exact float, so the nearest one arrives here and must still print as "
    // .0000001".
    double single = static_cast<double>(static_cast<float>(c.value));
    EXPECT_EQ(rt::numberText(single), c.text) << c.value;
  }
}

TEST(NumberText, CountersUseTheSameRulesBeyondSinglePrecision) {
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold. 99999995 rounded to seven
  // digits carries through the nines to 1E+08.
  const std::pair<rt::Counter, const char*> cases[] = {
      {0, " 0"},
      {9999999, " 9999999"},
      {10000000, " 1E+07"},
      {10000005, " 1.000001E+07"},
      {16777217, " 1.677722E+07"},
      {99999995, " 1E+08"},
      {1234567890123, " 1.234568E+12"},
      {-42, "-42"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(rt::numberText(value), text) << value;
  EXPECT_EQ(rt::printForm(3), " 3 ");
  EXPECT_EQ(rt::digitsForm(12), "12");
  EXPECT_EQ(rt::digitsForm(10000000), "1E+07");
}

TEST(CompareText, ByteOrderWithShorterFirst) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering expected;
  };
  // Bytes count as unsigned: 0x84 (132) stands after 'z' (122), though a signed char would be
  // negative.
  const Case cases[] = {
      {"ab", "abc", std::strong_ordering::less},       {"abc", "abd", std::strong_ordering::less},
      {"B", "a", std::strong_ordering::less},          {"", "", std::strong_ordering::equal},
      {"a", "a ", std::strong_ordering::less},         {"\x84", "z", std::strong_ordering::greater},
      {"A.ORV", "A1.ORV", std::strong_ordering::less}, {"", "x", std::strong_ordering::less},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareText(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

} // namespace
