/*
 * Checks the text that a redirected console writes into a string, and the conversion of code-page
 * bytes to the character set and line ends of a locale. The console keeps a column and breaks
 * lines by it, so each table row starts the console again to return to column 0. LocaleForm is
 * tested both through the console and alone, with its Stream fed in parts.
 */
#include "common/console.h"
#include "common/locale_text.h"

#include <gtest/gtest.h>

namespace {

class RedirectedConsole : public ::testing::Test {
protected:
  void SetUp() override { console.startRedirectedForTest(80, &sink); }
  // Flushes first, since the sink need not hold everything printed before that.
  std::string written() {
    console.flush();
    return sink;
  }
  rt::Console console;
  std::string sink;
};

// "Start" takes 5 of the 80 columns, so 75 marks fill the line and the other 25 go to the next.
TEST_F(RedirectedConsole, HundredMarksAfterStart) {
  console.print("Start", rt::LineEnd::No);
  for (int i = 0; i < 100; ++i)
    console.mark('.');
  EXPECT_EQ(written(), "Start" + std::string(75, '.') + "\r\n" + std::string(25, '.'));
}

// An item that would pass column 80 starts a new line, except at column 0, where it is written
// whole: 70 + 11 breaks, 70 + 10 does not. A tab at column 0 leads to column 8, so 72 letters
// after it fill the line and "b" moves down.
TEST_F(RedirectedConsole, ItemFitRule) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, rt::LineEnd>> items;
    std::string expected;
  };
  const Case cases[] = {
      {"80 bytes then line end",
       {{std::string(80, 'x'), rt::LineEnd::Yes}},
       std::string(80, 'x') + "\r\n"},
      {"100 bytes at column 0", {{std::string(100, 'x'), rt::LineEnd::No}}, std::string(100, 'x')},
      {"item that does not fit",
       {{std::string(70, 'a'), rt::LineEnd::No}, {std::string(11, 'b'), rt::LineEnd::No}},
       std::string(70, 'a') + "\r\n" + std::string(11, 'b')},
      {"item that just fits",
       {{std::string(70, 'a'), rt::LineEnd::No}, {std::string(10, 'b'), rt::LineEnd::No}},
       std::string(70, 'a') + std::string(10, 'b')},
      {"cr and lf become cr lf, nul dropped",
       {{std::string("a\rb\nc\0d", 7), rt::LineEnd::Yes}},
       "a\r\nb\r\ncd\r\n"},
      {"empty item with line end", {{"", rt::LineEnd::Yes}}, "\r\n"},
      {"tab counts to the next stop",
       {{"\t" + std::string(72, 'a'), rt::LineEnd::No}, {"b", rt::LineEnd::No}},
       "\t" + std::string(72, 'a') + "\r\nb"},
      {"form feed resets the column",
       {{std::string(79, 'a') + "\x0c", rt::LineEnd::No}, {"bb", rt::LineEnd::No}},
       std::string(79, 'a') + "\x0c" + "bb"},
  };
  for (const auto& c : cases) {
    sink.clear();
    console.startRedirectedForTest(80, &sink);
    for (const auto& [item, lineEnd] : c.items)
      console.print(item, lineEnd);
    EXPECT_EQ(written(), c.expected) << c.name;
  }
}

// Items and marks vanish on a quiet console, notice shows on both kinds, and quietNotice on the
// quiet one alone.
TEST_F(RedirectedConsole, QuietConsoleShowsOnlyItsNotices) {
  for (rt::Verbosity verbosity : {rt::Verbosity::Full, rt::Verbosity::Quiet}) {
    bool quiet = verbosity == rt::Verbosity::Quiet;
    sink.clear();
    console.startRedirectedForTest(80, &sink, {.verbosity = verbosity});
    console.print("A.ORV ", rt::LineEnd::No);
    console.mark('.');
    console.print("", rt::LineEnd::Yes);
    console.notice(std::string(75, 'n'));
    console.quietNotice("A.ORV repariert.");
    // Full output is what the items make; the notice is one of them.
    EXPECT_EQ(written(), quiet ? std::string(75, 'n') + "\r\nA.ORV repariert.\r\n"
                               : "A.ORV .\r\n" + std::string(75, 'n') + "\r\n")
        << quiet;
    EXPECT_EQ(console.commandOutput(),
              quiet ? rt::CommandOutput::Discarded : rt::CommandOutput::Inherited);
  }
}

// The width is 10: seven letters and "xyz" fill the line, though they take 17 bytes in UTF-8, so
// the next item begins on a new line.
TEST_F(RedirectedConsole, LocaleFormKeepsTheLayoutOfTheCodePageBytes) {
  rt::LocaleForm utf8(rt::LocaleForm::Charset::Utf8, {}, "\n");
  console.startRedirectedForTest(10, &sink, {.form = rt::RedirectedForm::Locale}, &utf8);
  // Each code-page byte is one column, whatever its character takes.
  console.print("\x84\x94\x81\x8E\x99\x9A\xE1xyz", rt::LineEnd::No);
  console.print("a\rb", rt::LineEnd::Yes);
  console.writeDirect("\r\nUnzul\x84ssig\r\n");
  EXPECT_EQ(written(), "äöüÄÖÜßxyz\na\nb\n\nUnzulässig\n");
  EXPECT_EQ(console.commandOutput(), rt::CommandOutput::Converted);
}

// A CR at the end of a part has to wait, because an LF in the next part would make it a line end.
// The finish call writes one that is still waiting, as in the row where "c\r" comes last.
TEST(LocaleForm, ConvertsLettersAndLineEndsAcrossParts) {
  rt::LocaleForm::UpperHalf latin1;
  // The table is indexed from byte 0x80. Its other entries stay empty, which is why 0x81 comes out
  // unchanged below.
  latin1[0x84 - 0x80] = "\xE4";
  rt::LocaleForm other(rt::LocaleForm::Charset::Other, latin1, "\n");
  rt::LocaleForm utf8(rt::LocaleForm::Charset::Utf8, {}, "\n");
  struct Case {
    const char* name;
    const rt::LocaleForm& form;
    std::vector<std::string> parts;
    std::string expected;
  };
  const Case cases[] = {
      {"letters and line ends",
       utf8,
       {"Pr\x81"
        "ft\r\n\x84\r\n"},
       "Prüft\nä\n"},
      {"a line end split between parts", utf8, {"a\r", "\nb\r", "", "\n"}, "a\nb\n"},
      {"a CR alone stays", utf8, {"a\rb\r", "c\r"}, "a\rb\rc\r"},
      {"LF CR in a line", utf8, {"a\n\rb\r\n"}, "a\n\rb\n"},
      {"control bytes stay", utf8, {"\t\x07\x1A"}, "\t\x07\x1A"},
      // A character that the locale lacks keeps its code-page byte.
      {"another character set", other, {"\x84\x81\r\n"}, "\xE4\x81\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    rt::LocaleForm::Stream stream(c.form);
    for (const std::string& part : c.parts)
      stream.append(part, out);
    stream.finish(out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
  EXPECT_EQ(utf8.text("Zur\x81"
                      "ck\r\n"),
            "Zurück\n");
}

} // namespace
