/*
 * Each test starts doscmd with a fixed argument list and checks which stream its own texts go to,
 * in which bytes and with which exit status. Most runs go through with(), which captures both
 * streams. The terminal test opens a pseudo-terminal instead, because the character set shown
 * there depends on the locale. The last test hands doscmd a standard output on which writes fail.
 */
#include "tests/doscmd/doscmd_fixture.h"
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using testing_support::RunOptions;

// Pure ASCII, so the same bytes match both the raw help output and the error texts converted by
// cp850.
constexpr std::string_view kUsage = "Aufruf: doscmd [/C Befehlszeile]\r\n"
                                    "       doscmd -h | --help | --version\r\n";

class DoscmdOptions : public doscmd_test::DoscmdRun {
protected:
  testing_support::RunResult with(std::vector<std::string> arguments) const {
    RunOptions options;
    options.arguments = std::move(arguments);
    return doscmdWith(options);
  }
};

TEST_F(DoscmdOptions, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    auto help = with({option});
    EXPECT_EQ(help.exitStatus, 0) << option;
    EXPECT_TRUE(help.output.starts_with(kUsage)) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
    EXPECT_TRUE(help.output.ends_with("\r\n"));
    // Visits each LF and wants a CR just before it. The test at > 0 comes first because an LF at
    // index 0 has no byte before it to look at.
    for (std::size_t at = help.output.find('\n'); at != std::string::npos;
         at = help.output.find('\n', at + 1))
      EXPECT_TRUE(at > 0 && help.output[at - 1] == '\r') << "a line without CR LF at " << at;
    EXPECT_EQ(help.errors, "") << option;
  }

  auto version = with({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "doscmd 1.0\r\n(C) Das logsan-Projekt\r\n");
  EXPECT_EQ(version.errors, "");
}

TEST_F(DoscmdOptions, AnyOtherCommandLineIsAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errors; // in UTF-8
  };
  const std::string usage = std::string(kUsage);
  // A surplus argument is named in the message, even when it is itself a valid option, as in
  // --help --version. The long options are case-sensitive, so --HELP is refused, while /c is taken
  // like /C. A word without a leading - or /, such as dir, is called a Parameter, not a Schalter.
  const Case cases[] = {
      {{"--help", "--version"}, 2, "Zu viele Parameter - --version\r\n" + usage},
      {{"-h", "x"}, 2, "Zu viele Parameter - x\r\n" + usage},
      {{"--version", "/C"}, 2, "Zu viele Parameter - /C\r\n" + usage},
      {{"--HELP"}, 2, "Ungültiger Schalter - --HELP\r\n" + usage},
      {{"--help="}, 2, "Ungültiger Schalter - --help=\r\n" + usage},
      {{"/X"}, 2, "Ungültiger Schalter - /X\r\n" + usage},
      {{"/?"}, 2, "Ungültiger Schalter - /?\r\n" + usage},
      {{"dir"}, 2, "Ungültiger Parameter - dir\r\n" + usage},
      {{"/C"}, 2, "Nach /C fehlt die Befehlszeile.\r\n" + usage},
      {{"/c", "dir", "x"}, 2, "Zu viele Parameter - x\r\n" + usage},
      // After /C the word is a command line, and no program bears the name.
      {{"/C", "--help"}, 127, "Befehl oder Dateiname nicht gefunden.\r\n"},
  };
  for (const Case& c : cases) {
    auto result = with(c.arguments);
    // The first argument labels a failure, so a case needs at least one.
    EXPECT_EQ(result.exitStatus, c.status) << c.arguments.front();
    EXPECT_EQ(result.output, "") << c.arguments.front();
    EXPECT_EQ(result.errors, testing_support::cp850(c.errors)) << c.arguments.front();
  }
}

TEST_F(DoscmdOptions, OwnTextsReachATerminalInItsCharacterSet) {
  if (!testing_support::PtySession::available())
    GTEST_SKIP() << "no pseudo-terminal can be opened here";
  struct Case {
    const char* locale; // nullptr: no locale set at all
    std::vector<std::string> arguments;
    std::string shown;
  };
  // With UTF-8, or no locale at all, the u umlaut must arrive as C3 BC. Under ISO-8859-1 the code
  // page 850 byte 81 is expected, not the Latin-1 byte FC. The C case looks for plain ASCII, which
  // is the same in all of these sets.
  const Case cases[] = {
      {"C.UTF-8", {"-h"}, "f\xC3\xBChrt die Befehlszeile aus"},
      {nullptr, {"/X"}, "Ung\xC3\xBCltiger Schalter - /X"},
      {"de_DE.ISO-8859-1", {"/X"}, "Ung\x81ltiger Schalter - /X"},
      {"C", {"/C", "copy"}, "Syntax: copy Quelle Ziel"},
  };
  for (const Case& c : cases) {
    testing_support::PtyOptions options;
    options.program = testing_support::programPath("doscmd");
    options.arguments = c.arguments;
    options.directory = dir.path();
    std::optional<std::string> locale;
    if (c.locale)
      locale = c.locale;
    // An empty optional removes the variable. LC_CTYPE is removed in each case, since an inherited
    // value would decide the character set when LC_ALL is unset.
    options.environment = {{"LANG", locale}, {"LC_ALL", locale}, {"LC_CTYPE", std::nullopt}};
    testing_support::PtySession session(options);
    ASSERT_TRUE(session.waitForExit(std::chrono::seconds(5))) << c.shown;
    EXPECT_NE(session.output().find(c.shown), std::string::npos)
        << (c.locale ? c.locale : "(none)") << ": " << session.output();
  }
}

TEST_F(DoscmdOptions, AFailedWriteIsReported) {
  for (std::string option : {"--help", "--version"}) {
    RunOptions options;
    options.arguments = {option};
    // Opening /dev/full succeeds but each write to it fails with a full-disk error, so the failure
    // shows up only when doscmd writes its text. Standard error is still captured for the message.
    options.stdoutHandle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(options.stdoutHandle, 0);
    auto result = doscmdWith(options);
    ::close(options.stdoutHandle);
    EXPECT_EQ(result.exitStatus, 1) << option;
    EXPECT_EQ(result.errors,
              testing_support::cp850("Nicht genügend Speicherplatz auf dem Datenträger\r\n"))
        << option;
  }
}

} // namespace
