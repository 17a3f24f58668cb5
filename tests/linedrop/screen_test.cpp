// Screen output as the terminal receives it: code-page bytes as characters
// of the terminal's character set, control bytes as their effects, and the
// console column that the item fit rule works from.

#include "common/console.h"

#include <gtest/gtest.h>

namespace {

class TerminalScreen : public ::testing::Test {
protected:
  std::string shown(int width, bool utf8, std::string_view item) {
    std::string sink;
    console.startScreenForTest(width, utf8, &sink);
    console.print(item, rt::LineEnd::No);
    console.flush();
    return sink;
  }
  rt::Console console;
};

TEST_F(TerminalScreen, BytesShowAsCharactersOfTheTerminal) {
  struct Case {
    std::string byte;
    const char* utf8;
    const char* raw;
  };
  const Case cases[] = {
      {"\x84", "\xC3\xA4", "\x84"},  // a umlaut
      {"\x01", "\xE2\x98\xBA", "?"}, // glyphs of control bytes without an effect
      {"\x1B", "\xE2\x86\x90", "?"}, // never the start of an escape sequence
      {"\x08", "\xE2\x97\x98", "?"},    {"\x7F", "\xE2\x8C\x82", "?"},
      {std::string(1, '\0'), " ", " "}, // a blank, as on the text screen
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(80, true, c.byte), c.utf8) << static_cast<int>(c.byte[0]);
    EXPECT_EQ(shown(80, false, c.byte), c.raw) << static_cast<int>(c.byte[0]);
    EXPECT_EQ(console.column(), 1);
  }
}

TEST_F(TerminalScreen, ControlBytesMoveTheColumn) {
  constexpr int kWidth = 20;
  struct Case {
    const char* name;
    std::string item;
    int column;
  };
  const std::string filled(kWidth, 'x');
  const Case cases[] = {
      {"tab to the next stop", "ab\t", 8},
      {"tab at a stop", "12345678\t", 16},
      {"bell takes no column", "abc\a", 3},
      {"carriage return", "abc\r", 0},
      {"line feed", "abc\n", 0},
      {"vertical tab homes", "abc\x0b", 0},
      {"form feed clears", "abc\x0c", 0},
      {"right", "abc\x1c", 4},
      {"right at the end of a row", filled.substr(1) + "\x1c", 0},
      {"left", "abc\x1d", 2},
      {"left at the start of a row", "\x1d", kWidth - 1},
      {"left after a filled row", filled + "\x1d", kWidth - 1},
      {"up and down keep the column", "abc\x1e\x1f", 3},
      {"a filled row counts as the width", filled, kWidth},
      {"one more byte wraps", filled + "y", 1},
  };
  for (bool utf8 : {true, false}) {
    for (const auto& c : cases) {
      std::string bytes = shown(kWidth, utf8, c.item);
      EXPECT_EQ(console.column(), c.column) << c.name;
      // The terminal gets no control byte but BEL, CR, LF and escape sequences.
      for (char byte : bytes)
        EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 ||
                    std::string_view("\a\r\n\x1b").find(byte) != std::string_view::npos)
            << c.name << ": byte " << static_cast<int>(byte);
    }
  }
}

} // namespace
