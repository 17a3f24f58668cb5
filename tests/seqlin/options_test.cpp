// seqlin's command line: the files it sorts, help and version, usage errors
// with status 2, and its texts on a terminal in the locale's character set.

#include "tests/seqlin/seqlin_fixture.h"
#include "tests/support/pty_session.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using seqlin_test::crlfJoined;
using testing_support::crlfLines;
using testing_support::ownText;

class SeqlinOptions : public seqlin_test::SeqlinRun {
protected:
  // Takes only the standard output, so the text is already in the program's own character set and
  // must not go through ownText again.
  std::string helpText() { return sort("", {"--help"}).output; }
};

// Each help or version request stands beside input to sort and sometimes a missing file or a bad
// option. The request has to win: the output begins with the expected text, and the sorted lines
// "a", "b" never appear in it.
TEST_F(SeqlinOptions, HelpAndVersionGoToStandardOutputAndDoNothingElse) {
  struct Case {
    std::vector<std::string> arguments;
    std::string starts;
  };
  const std::string usage = ownText("Aufruf: seqlin [-m BYTES] [-t N] [DATEI...]\n");
  // Arguments count from left to right: "--help" before "-m 0" still prints the help, while "-m 0"
  // before "--help" is a usage error in the next test.
  const Case cases[] = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"-h", "missing", "-x"}, usage},
      {{"-t", "2", "--help", "-m", "0"}, usage},
      {{"--version"}, ownText("seqlin 1.0\n(C) Das logsan-Projekt\n")},
      {{"missing", "--version"}, ownText("seqlin 1.0\n(C) Das logsan-Projekt\n")},
  };
  for (const Case& c : cases) {
    // A spilling sort of this input would fail in the missing TMPDIR.
    testing_support::RunOptions options;
    // Set before the call because sort() adds its own TMPDIR only where the options hold none.
    options.environment["TMPDIR"] = dir.file("missing");
    auto result = sort("b\r\na\r\n", c.arguments, options);
    EXPECT_EQ(result.exitStatus, 0) << c.arguments.front();
    EXPECT_TRUE(result.output.starts_with(c.starts)) << c.arguments.front();
    EXPECT_EQ(result.output.find("a\r\nb\r\n"), std::string::npos) << c.arguments.front();
    EXPECT_EQ(result.errors, "") << c.arguments.front();
  }
  std::string help = helpText();
  // The leading line break and two spaces tie a match to the start of a line of the help, so an
  // option merely mentioned inside a sentence does not count.
  for (const char* option :
       {"\n  -m BYTES ", "\n  -t N ", "\n  -h, --help ", "\n  --version ", "mindestens 16M"})
    EXPECT_NE(help.find(ownText(option)), std::string::npos) << option;
}

TEST_F(SeqlinOptions, AUsageErrorGivesOneLineAndTheUsage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line; // in UTF-8
  };
  // Covers options that are unknown, lack a value or have one out of range. The 20 nines exceed 64
  // bits, and "-t2x" shows that an attached value is reported without its option: "2x".
  const Case cases[] = {
      {{"-x"}, "Unbekannte Option: -x"},
      {{"--helpx"}, "Unbekannte Option: --helpx"},
      {{"input", "-x"}, "Unbekannte Option: -x"},
      {{"-m"}, "Option -m ohne Wert."},
      {{"-t"}, "Option -t ohne Wert."},
      {{"-m", "0"}, "Ungültige Speichergröße: 0"},
      {{"-m", "12Q"}, "Ungültige Speichergröße: 12Q"},
      {{"-m", "99999999999999999999"}, "Ungültige Speichergröße: 99999999999999999999"},
      {{"-m", "0", "--help"}, "Ungültige Speichergröße: 0"},
      {{"-t", "0"}, "Ungültige Anzahl der Threads: 0"},
      {{"-t2x"}, "Ungültige Anzahl der Threads: 2x"},
      {{"-t", "1025"}, "Ungültige Anzahl der Threads: 1025"},
  };
  // Fetched once, then expected behind each message byte for byte. Only the message is converted
  // by ownText.
  std::string usage = helpText();
  for (const Case& c : cases) {
    auto result = sort("b\r\na\r\n", c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.line;
    EXPECT_EQ(result.output, "") << c.line;
    EXPECT_EQ(result.errors, ownText("seqlin: " + c.line + "\n") + usage) << c.line;
  }
}

// The missing TMPDIR makes the budget in force visible from outside: status 0 means the 24 MiB of
// lines stayed in memory, status 1 that seqlin tried to create a run file.
TEST_F(SeqlinOptions, SeqlinMemoryIsTheDefaultBudget) {
  // More lines than the floor holds: a budget that small spills them, and
  // fails in the missing TMPDIR.
  seqlin_test::writeLogLines(dir.file("log"), std::size_t{24} << 20);
  const std::string spilled = ownText("seqlin: Fehler beim Anlegen einer temporären Datei in " +
                                      dir.file("missing") + " (Pfad nicht gefunden).\n");
  struct Case {
    std::optional<std::string> memory;
    std::vector<std::string> arguments;
    int status;
    std::string errors;
  };
  // The option beats the variable in both directions: 16M with "-m 256M" succeeds, 256M with "-m
  // 16M" spills. A malformed variable such as 12Q is an error only when no -m replaces it.
  const Case cases[] = {
      {std::nullopt, {}, 0, ""},
      {"", {}, 0, ""},
      {"16M", {}, 1, spilled},
      {"1", {}, 1, spilled},
      {"256M", {}, 0, ""},
      {"16M", {"-m", "256M"}, 0, ""},
      {"256M", {"-m", "16M"}, 1, spilled},
      {"12Q", {"-m", "256M"}, 0, ""},
      {"12Q", {}, 2, ownText("seqlin: Ungültige Speichergröße in SEQLIN_MEMORY: 12Q\n")},
  };
  for (const Case& c : cases) {
    std::string shown = c.memory.value_or("(unset)");
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.arguments = c.arguments;
    // The operand goes behind the options of the case and is relative to the folder set above.
    options.arguments.push_back("log");
    // The sorted lines do not matter here, only the status and the messages do.
    options.stdoutFile = "/dev/null";
    options.environment["TMPDIR"] = dir.file("missing");
    options.environment["SEQLIN_MEMORY"] = c.memory;
    auto result = testing_support::run(testing_support::programPath("seqlin"), options);
    EXPECT_EQ(result.exitStatus, c.status) << shown;
    // A usage error, here from the variable, also prints the usage; a failed spill prints its one
    // line alone.
    if (c.status == 2)
      EXPECT_EQ(result.errors, c.errors + helpText()) << shown;
    else
      EXPECT_EQ(result.errors, c.errors) << shown;
  }
}

TEST_F(SeqlinOptions, TheFilesAreSortedTogether) {
  testing_support::writeFile(dir.file("a"), crlfLines({"a2", "a1"}));
  testing_support::writeFile(dir.file("-x"), crlfLines({"x1"}));
  testing_support::writeFile(dir.file("empty"), "");
  // A file large enough to be viewed in memory, and without its last line
  // end.
  std::vector<std::string> large;
  // The numbers fall from 50000 to 20001 and keep five digits, so the file is in exactly reversed
  // byte order. With CR LF each line takes 35 bytes, 1,050,000 in all, just above 1 MiB
  // (1,048,576).
  for (int i = 0; i < 30'000; ++i)
    large.push_back("large " + std::to_string(50'000 - i) + " line of a viewed file");
  std::string largeText = crlfJoined(large);
  // Cuts the final CR LF. The last line must still stay apart from the first line of the next
  // file, as in "large", "a".
  largeText.resize(largeText.size() - 2);
  testing_support::writeFile(dir.file("large"), largeText);
  std::vector<std::string> withLarge = large;
  withLarge.insert(withLarge.end(), {"a1", "a2", "in1", "in2"});

  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // A file named twice gives its lines twice, but a second "-" adds nothing because the first has
  // used up standard input. After "--" the name "-x" is a file and no longer an option.
  const Case cases[] = {
      {{}, crlfLines({"in1", "in2"})},
      {{"-"}, crlfLines({"in1", "in2"})},
      {{"a"}, crlfLines({"a1", "a2"})},
      {{"a", "-", "empty"}, crlfLines({"a1", "a2", "in1", "in2"})},
      {{"-", "-"}, crlfLines({"in1", "in2"})},
      {{"a", "a"}, crlfLines({"a1", "a1", "a2", "a2"})},
      {{"--", "-x"}, crlfLines({"x1"})},
      {{"-t", "1", "--", "a", "-"}, crlfLines({"a1", "a2", "in1", "in2"})},
      {{"large", "a", "-"}, seqlin_test::byteSorted(withLarge)},
      {{"-m", "16M", "-", "large", "a"}, seqlin_test::byteSorted(withLarge)},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments)
      shown += argument + " ";
    // Each case runs with standard input as a file and as a pipe; named files must give the same
    // result beside either.
    for (bool piped : {false, true}) {
      auto result = piped ? sortPiped(crlfLines({"in2", "in1"}), c.arguments)
                          : sort(crlfLines({"in2", "in1"}), c.arguments);
      EXPECT_EQ(result.exitStatus, 0) << shown << piped;
      // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte of lines.
      EXPECT_TRUE(result.output == c.output) << shown << piped << ": output differs";
      EXPECT_EQ(result.errors, "") << shown << piped;
    }
  }
}

TEST_F(SeqlinOptions, AFileThatCannotBeReadIsAFailure) {
  testing_support::writeFile(dir.file("a"), crlfLines({"a1"}));
  std::filesystem::create_directory(dir.file("folder"));
  // Nothing ever opens the FIFO for writing, so an ordinary blocking open for reading would hang
  // the test instead of failing.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string errors; // in UTF-8
  };
  // The system reports ENOENT both for a missing file and for a missing folder on the way to it,
  // yet the two messages have to differ.
  const Case cases[] = {
      {{"a", "missing", "-"},
       "seqlin: Fehler beim Öffnen der Datei missing (Datei nicht gefunden)."},
      {{"no/such/file"},
       "seqlin: Fehler beim Öffnen der Datei no/such/file (Pfad nicht gefunden)."},
      // Neither is waited on nor read.
      {{"folder"}, "seqlin: Fehler beim Öffnen der Datei folder (Zugriff verweigert)."},
      {{"fifo"}, "seqlin: Fehler beim Öffnen der Datei fifo (Zugriff verweigert)."},
  };
  for (const Case& c : cases) {
    auto result = sort(crlfLines({"in1"}), c.arguments);
    EXPECT_EQ(result.exitStatus, 1) << c.errors;
    // Holds for "a", "missing", "-" too: lines from the readable file must not come out before the
    // failure.
    EXPECT_EQ(result.output, "") << c.errors;
    EXPECT_EQ(result.errors, ownText(c.errors + "\n"));
  }
}

TEST_F(SeqlinOptions, OwnTextsReachATerminalInItsCharacterSet) {
  if (!testing_support::PtySession::available())
    GTEST_SKIP() << "no pseudo-terminal can be opened here";
  struct Case {
    const char* locale; // nullptr: no locale set at all
    std::vector<std::string> arguments;
    std::string shown;
  };
  // The same letter is C3 BC in UTF-8 and FC in ISO-8859-1; without a locale and under POSIX,
  // UTF-8 is expected. The literals break before "e" because a hex escape would take that letter
  // in as another digit.
  const Case cases[] = {
      {"C.UTF-8", {"--help"}, "Standardeingabe) nach ihren Bytes"},
      {"C.UTF-8", {"--help"}, "f\xC3\xBCr -: der"},
      {nullptr, {"--help"}, "f\xC3\xBCr -: der"},
      {"POSIX", {"--help"}, "f\xC3\xBCr -: der"},
      {"de_DE.ISO-8859-1", {"--help"}, "f\xFCr -: der"},
      {"C.UTF-8",
       {"-m", "0"},
       "seqlin: Ung\xC3\xBCltige Speichergr\xC3\xB6\xC3\x9F"
       "e: 0"},
      {"de_DE.ISO-8859-1",
       {"-m", "0"},
       "seqlin: Ung\xFCltige Speichergr\xF6\xDF"
       "e: 0"},
  };
  for (const Case& c : cases) {
    testing_support::PtyOptions options;
    options.program = testing_support::programPath("seqlin");
    options.arguments = c.arguments;
    options.directory = dir.path();
    // Stays without a value for nullptr, from which no string may be built.
    std::optional<std::string> locale;
    if (c.locale)
      locale = c.locale;
    // LC_ALL outranks the other two. LC_CTYPE is removed so that a value inherited from the test's
    // own environment cannot choose the character set when the case sets no locale.
    options.environment = {{"LANG", locale}, {"LC_ALL", locale}, {"LC_CTYPE", std::nullopt}};
    testing_support::PtySession session(options);
    auto status = session.waitForExit(5s);
    ASSERT_TRUE(status) << c.shown;
    // Asks only for a normal exit, since the cases mix help with usage errors and so end with
    // different statuses.
    EXPECT_TRUE(WIFEXITED(*status)) << c.shown;
    EXPECT_NE(session.output().find(c.shown), std::string::npos)
        << (c.locale ? c.locale : "(none)") << ": " << session.output();
  }
}

} // namespace
