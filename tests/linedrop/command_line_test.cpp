/*
 * A raw command tail is turned into a file name by nameFromTail, put in quotes by enclosedName and
 * made displayable by shownName. The table checks that chain and the verdict of isSafeToCopy on
 * the enclosed name.
 */
#include "linedrop/linedrop.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandTail, NameIsNormalisedAndEnclosed) {
  struct Case {
    std::string tail;
    std::string enclosed;
    bool copied;
  };
  // Outer blanks go but tabs stay, an existing quote is not doubled, and NUL or CR ends the name.
  // The explicit length 5 keeps the NUL inside the string.
  const Case cases[] = {
      {"seqlin.out", "\"SEQLIN.OUT\"", true},
      {"   seqlin.out  ", "\"SEQLIN.OUT\"", true},
      {"", "", false},
      {"     ", "", false},
      {"\"a b\"", "\"A B\"", true},
      {"\"x", "\"X\"", true},
      {"x\"", "\"X\"", true},
      {"\"", "\"", false},
      {"a\"b", "\"A\"B\"", false},
      {"a<b", "\"A<B\"", false},
      {"a>b", "\"A>B\"", false},
      {"a|b", "\"A|B\"", false},
      {"\tx\t", "\"\tX\t\"", true},
      {"\x84x", "\"\x84X\"", true},
      {std::string("ab\0cd", 5), "\"AB\"", true},
      {"ab\rcd", "\"AB\"", true},
  };
  for (const auto& c : cases) {
    std::string enclosed = linedrop::enclosedName(linedrop::nameFromTail(c.tail));
    EXPECT_EQ(linedrop::shownName(enclosed), c.enclosed) << c.tail;
    if (!enclosed.empty()) {
      EXPECT_EQ(linedrop::isSafeToCopy(enclosed), c.copied) << c.tail;
    }
  }
}

} // namespace
