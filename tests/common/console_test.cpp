/*
 * Prints to a console of 80 columns whose output goes to a string, and compares the bytes, line
 * breaks included. written() flushes first, since the string is complete only then.
 */
#include "common/console.h"

#include <gtest/gtest.h>

namespace {

class RedirectedConsole : public ::testing::Test {
protected:
  void SetUp() override { console.startRedirectedForTest(80, &sink); }
  std::string written() {
    console.flush();
    return sink;
  }
  rt::Console console;
  std::string sink;
};

TEST_F(RedirectedConsole, HundredMarksAfterStart) {
  console.print("Start", false);
  for (int i = 0; i < 100; ++i)
    console.mark('.');
  // "Start" and 75 marks fill the 80 columns; the 76th mark begins a new line, which leaves 25
  // marks on it.
  EXPECT_EQ(written(), "Start" + std::string(75, '.') + "\r\n" + std::string(25, '.'));
}

TEST_F(RedirectedConsole, ItemFitRule) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> items;
    std::string expected;
  };
  // An item moves to a new line as a whole when it doesn't fit behind what is there: 70 + 11 is
  // over 80, 70 + 10 is not. At column 0 it is never split or moved, even with 100 bytes. The tab
  // takes the column from 0 to 8, so 72 more bytes fill the line.
  const Case cases[] = {
      {"80 bytes then line end", {{std::string(80, 'x'), true}}, std::string(80, 'x') + "\r\n"},
      {"100 bytes at column 0", {{std::string(100, 'x'), false}}, std::string(100, 'x')},
      {"item that does not fit",
       {{std::string(70, 'a'), false}, {std::string(11, 'b'), false}},
       std::string(70, 'a') + "\r\n" + std::string(11, 'b')},
      {"item that just fits",
       {{std::string(70, 'a'), false}, {std::string(10, 'b'), false}},
       std::string(70, 'a') + std::string(10, 'b')},
      {"cr and lf become cr lf, nul dropped",
       {{std::string("a\rb\nc\0d", 7), true}},
       "a\r\nb\r\ncd\r\n"},
      {"empty item with line end", {{"", true}}, "\r\n"},
      {"tab counts to the next stop",
       {{"\t" + std::string(72, 'a'), false}, {"b", false}},
       "\t" + std::string(72, 'a') + "\r\nb"},
      {"form feed resets the column",
       {{std::string(79, 'a') + "\x0c", false}, {"bb", false}},
       std::string(79, 'a') + "\x0c" + "bb"},
  };
  for (const auto& c : cases) {
    sink.clear();
    // Starts each case at column 0 again.
    console.startRedirectedForTest(80, &sink);
    for (const auto& [item, lineEnd] : c.items)
      console.print(item, lineEnd);
    EXPECT_EQ(written(), c.expected) << c.name;
  }
}

} // namespace
