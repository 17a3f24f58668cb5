// linedrop started from a terminal: screen output in the terminal's
// character set and width, and the end prompt after a fatal error, which
// waits for a key typed after it.

#include "tests/linedrop/linedrop_expectations.h"
#include "tests/linedrop/linedrop_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/read_hold.h"

#include <csignal>
#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using testing_support::PtySession;
using testing_support::screenRows;

constexpr auto kDeadline = 5s;

class Terminal : public linedrop_test::LinedropRun {
protected:
  void SetUp() override {
    if (!PtySession::available())
      GTEST_SKIP() << "no pseudo-terminal can be opened here";
  }
  testing_support::PtyOptions options(const std::string& locale, unsigned short columns = 80) {
    testing_support::PtyOptions o;
    o.program = testing_support::programPath("linedrop");
    o.directory = dir.path();
    o.columns = columns;
    o.environment = {{"LANG", locale}, {"LC_ALL", locale}};
    return o;
  }
  void stageLongLine() {
    testing_support::writeFile(file("LINEDROP.inp"), "a\r\n" + std::string(32767, 'x') + "\r\n");
  }
};

// The last `count` rows of the screen.
std::vector<std::string> lastRows(const std::string& output, int columns, std::size_t count) {
  std::vector<std::string> rows = screenRows(output, columns);
  count = std::min(count, rows.size());
  return {rows.end() - static_cast<std::ptrdiff_t>(count), rows.end()};
}

TEST_F(Terminal, ReportAndPromptInTheTerminalCharacterSet) {
  struct Case {
    const char* locale;
    const char* reportLine; // as the terminal receives it
    const char* hint;       // the line on standard error
    const char* prompt;
  };
  const Case cases[] = {
      {"C.UTF-8",
       "Unzul\xC3\xA4ssiger Funktionsaufruf in Zeile Keine Zeilennummer in Modul LINEDROP an "
       "Adresse XXXX:XXXX",
       "linedrop: LINEDROP.inp: Zeile l\xC3\xA4nger als 32.766 Bytes (Zeilenenden LF statt CR "
       "LF?)",
       "Beliebige Taste zum Fortsetzen dr\xC3\xBC"
       "cken"},
      // The C locale counts as UTF-8.
      {"C",
       "Unzul\xC3\xA4ssiger Funktionsaufruf in Zeile Keine Zeilennummer in Modul LINEDROP an "
       "Adresse XXXX:XXXX",
       "linedrop: LINEDROP.inp: Zeile l\xC3\xA4nger als 32.766 Bytes (Zeilenenden LF statt CR "
       "LF?)",
       "Beliebige Taste zum Fortsetzen dr\xC3\xBC"
       "cken"},
      // Under a locale of another character set the code-page bytes of the
      // screen go out as they are, and the program's own line on standard
      // error in that character set; a locale that is not installed is
      // judged by its name.
      {"de_DE.ISO-8859-1",
       "Unzul\x84ssiger Funktionsaufruf in Zeile Keine Zeilennummer in Modul LINEDROP an "
       "Adresse XXXX:XXXX",
       "linedrop: LINEDROP.inp: Zeile l\xE4nger als 32.766 Bytes (Zeilenenden LF statt CR LF?)",
       "Beliebige Taste zum Fortsetzen dr\x81"
       "cken"},
  };
  stageLongLine();
  for (const auto& c : cases) {
    // Wide enough for the report on one row.
    PtySession session(options(c.locale, 132));
    ASSERT_TRUE(session.waitFor(c.prompt, kDeadline)) << c.locale << ": " << session.output();
    ASSERT_TRUE(session.waitForKeyWait(kDeadline)) << c.locale;
    session.type("k");
    auto status = session.waitForExit(kDeadline);
    ASSERT_TRUE(status) << c.locale << ": still waiting after the key";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << c.locale;
    // The report on its own row, the line that says its cause, an empty
    // row, the prompt, and a line end after the key.
    EXPECT_EQ(lastRows(linedrop_test::withAddressesMasked(session.output()), 132, 6),
              (std::vector<std::string>{"Start.", c.reportLine, c.hint, "", c.prompt, ""}))
        << c.locale;
  }
}

TEST_F(Terminal, KeyTypedBeforeThePromptDoesNotAnswerIt) {
  stageLongLine();
  testing_support::PtyOptions o = options("C.UTF-8");
  o.typedAhead = "xy\r";
  PtySession session(o);
  ASSERT_TRUE(session.waitFor("Fortsetzen dr\xC3\xBC"
                              "cken",
                              kDeadline))
      << session.output();
  ASSERT_TRUE(session.waitForKeyWait(kDeadline));
  // Waiting for a key, the program has let go of what was typed before.
  EXPECT_EQ(session.keysWaiting(), 0u) << "the keys typed ahead wait to answer the prompt";
  EXPECT_TRUE(session.running()) << "the key typed ahead answered the prompt";
  session.type(" ");
  auto status = session.waitForExit(kDeadline);
  ASSERT_TRUE(status) << "still waiting after the key";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
}

// A request to end the program, such as SIGTERM, does not wait for a key.
TEST_F(Terminal, SignalEndsTheWaitForAKey) {
  stageLongLine();
  PtySession session(options("C.UTF-8"));
  ASSERT_TRUE(session.waitFor("Fortsetzen dr\xC3\xBC"
                              "cken",
                              kDeadline))
      << session.output();
  ASSERT_TRUE(session.waitForKeyWait(kDeadline));
  session.signal(SIGTERM);
  auto status = session.waitForExit(kDeadline);
  ASSERT_TRUE(status) << "still waiting for a key after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
}

TEST_F(Terminal, MarksWrapAtTheTerminalWidth) {
  struct Case {
    const char* name;
    unsigned short columns;
    int lines;
    std::vector<std::string> rowsAfterBanner;
  };
  const std::string dots(100, '.');
  const Case cases[] = {
      {"100 marks", 80, 100, {"Start" + dots.substr(0, 75), dots.substr(0, 25), "Zeilen: 100 "}},
      // A row filled to the last column, then a line end: no empty row.
      {"row filled exactly", 80, 75, {"Start" + dots.substr(0, 75), "Zeilen: 75 "}},
      {"narrow terminal",
       60,
       100,
       {"Start" + dots.substr(0, 55), dots.substr(0, 45), "Zeilen: 100 "}},
  };
  for (const auto& c : cases) {
    testing_support::writeFile(file("LINEDROP.inp"), linedrop_test::numberedLines(c.lines));
    PtySession session(options("C.UTF-8", c.columns));
    auto status = session.waitForExit(kDeadline);
    ASSERT_TRUE(status) << c.name << ": " << session.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.name;
    std::vector<std::string> rows = screenRows(session.output(), c.columns);
    ASSERT_GE(rows.size(), 4 + c.rowsAfterBanner.size()) << c.name << ": " << session.output();
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 4,
                                       rows.begin() + 4 +
                                           static_cast<std::ptrdiff_t>(c.rowsAfterBanner.size())),
              c.rowsAfterBanner)
        << c.name;
  }
}

// A filter that takes longer than about a second shows how far it is: with
// standard output redirected, as a percentage on one line of the terminal
// on standard error, cleared at the end, while standard output keeps its
// bytes; with standard output on the terminal, by its marks alone. Each
// filter is held at the middle of its work file until the line shows; the
// one on the screen started first.
TEST_F(Terminal, ARedirectedFilterShowsHowFarItIsOnStandardError) {
  std::string input;
  for (int i = 0; i < 200'000; ++i)
    input += "2024-01-01 line " + std::to_string(i / 3) + "\r\n";
  std::filesystem::create_directory(file("screen"));
  std::filesystem::create_directory(file("plain"));
  for (const std::string& folder : {dir.path(), file("screen"), file("plain")})
    testing_support::writeFile(folder + "/LINEDROP.inp", input);

  testing_support::ReadHold screenHold(file("screen.hold"), input.size() / 2);
  testing_support::PtyOptions screenOptions = options("C.UTF-8");
  screenOptions.directory = file("screen");
  screenOptions.environment.merge(screenHold.environment());
  PtySession screen(screenOptions);

  testing_support::ReadHold hold(file("hold"), input.size() / 2);
  testing_support::PtyOptions redirectedOptions = options("C.UTF-8");
  redirectedOptions.program = "/bin/sh";
  redirectedOptions.arguments = {"-c", hold.shellAssignments() + "exec '" +
                                           testing_support::programPath("linedrop") +
                                           "' >console.out"};
  PtySession redirected(redirectedOptions);
  EXPECT_TRUE(redirected.waitFor(" % gelesen", kDeadline)) << redirected.output();
  hold.release();
  screenHold.release();

  for (PtySession* session : {&redirected, &screen}) {
    auto status = session->waitForExit(kDeadline);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }
  std::vector<std::string> rows = screenRows(redirected.output(), 80);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().find_first_not_of(' '), std::string::npos) << redirected.output();
  testing_support::RunOptions plainOptions;
  plainOptions.directory = file("plain");
  auto plain = testing_support::run(testing_support::programPath("linedrop"), plainOptions);
  EXPECT_TRUE(testing_support::readFile(file("console.out")) == plain.output);
  EXPECT_EQ(screen.output().find(" % gelesen"), std::string::npos);
}

} // namespace
