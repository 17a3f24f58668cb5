/*
 * Checks doscmd's own options and messages: help, version, usage errors, the character set on a
 * terminal and a failed write. with() runs doscmd with one list of arguments and captures both
 * streams, which are compared with texts passed through ownText(). The terminal test instead
 * starts doscmd on a pseudo-terminal, once for each locale setting, and searches what was shown.
 */
#include "tests/doscmd/doscmd_fixture.h"
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using testing_support::ownText;
using testing_support::RunOptions;

// The help text begins with these lines on standard output, and each usage error ends with them on
// standard error, so one constant serves both tests.
const std::string kUsage = ownText("Aufruf: doscmd [/C Befehlszeile]\n"
                                   "       doscmd -h | --help | --version\n");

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
    // Every line ends in LF alone, as text does on this host.
    EXPECT_TRUE(help.output.ends_with("\n"));
    EXPECT_EQ(help.output.find('\r'), std::string::npos) << help.output;
    EXPECT_EQ(help.errors, "") << option;
  }

  auto version = with({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, ownText("doscmd 1.0\n(C) Das logsan-Projekt\n"));
  EXPECT_EQ(version.errors, "");
}

TEST_F(DoscmdOptions, AnyOtherCommandLineIsAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errors; // in UTF-8
  };
  // Help and version count only as the sole argument, and a surplus argument is the one named: "-h
  // x" complains about x. The long options must match exactly, so --HELP and --help= are unknown,
  // while /c is taken in either case.
  const Case cases[] = {
      {{"--help", "--version"}, 2, "Zu viele Parameter - --version\n"},
      {{"-h", "x"}, 2, "Zu viele Parameter - x\n"},
      {{"--version", "/C"}, 2, "Zu viele Parameter - /C\n"},
      {{"--HELP"}, 2, "Ungültiger Schalter - --HELP\n"},
      {{"--help="}, 2, "Ungültiger Schalter - --help=\n"},
      {{"/X"}, 2, "Ungültiger Schalter - /X\n"},
      {{"/?"}, 2, "Ungültiger Schalter - /?\n"},
      {{"dir"}, 2, "Ungültiger Parameter - dir\n"},
      {{"/C"}, 2, "Nach /C fehlt die Befehlszeile.\n"},
      {{"/c", "dir", "x"}, 2, "Zu viele Parameter - x\n"},
      // After /C the word is a command line, and no program bears the name.
      {{"/C", "--help"}, 127, "Befehl oder Dateiname nicht gefunden.\n"},
  };
  for (const Case& c : cases) {
    auto result = with(c.arguments);
    EXPECT_EQ(result.exitStatus, c.status) << c.arguments.front();
    EXPECT_EQ(result.output, "") << c.arguments.front();
    // Only status 2 brings the usage. Status 127 comes from carrying out a command line, so its
    // message stands alone.
    EXPECT_EQ(result.errors, ownText(c.errors) + (c.status == 2 ? kUsage : ""))
        << c.arguments.front();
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
  // The same letter is two bytes (C3 BC) in UTF-8 and one byte (FC) in ISO-8859-1. With no locale
  // set, UTF-8 is expected. The text for "C" is plain ASCII and reads the same in each of these
  // sets.
  const Case cases[] = {
      {"C.UTF-8", {"-h"}, "f\xC3\xBChrt die Befehlszeile aus"},
      {nullptr, {"/X"}, "Ung\xC3\xBCltiger Schalter - /X"},
      {"de_DE.ISO-8859-1", {"/X"}, "Ung\xFCltiger Schalter - /X"},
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
    // LC_ALL outranks LC_CTYPE, which outranks LANG. In the case without a locale, an LC_CTYPE
    // inherited from the test's caller would otherwise choose the character set.
    options.environment = {{"LANG", locale}, {"LC_ALL", locale}, {"LC_CTYPE", std::nullopt}};
    testing_support::PtySession session(options);
    // The session is awaited before its output is searched, as a text still on its way would look
    // like a missing one.
    ASSERT_TRUE(session.waitForExit(std::chrono::seconds(5))) << c.shown;
    EXPECT_NE(session.output().find(c.shown), std::string::npos)
        << (c.locale ? c.locale : "(none)") << ": " << session.output();
  }
}

TEST_F(DoscmdOptions, AFailedWriteIsReported) {
  for (std::string option : {"--help", "--version"}) {
    RunOptions options;
    options.arguments = {option};
    // On Linux /dev/full opens normally and fails each write with ENOSPC, so the error appears
    // only when doscmd writes or flushes its text. The test closes the handle itself after the
    // run.
    options.stdoutHandle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(options.stdoutHandle, 0);
    auto result = doscmdWith(options);
    ::close(options.stdoutHandle);
    // Status 1 sets a failed write apart from a usage error, which gives 2.
    EXPECT_EQ(result.exitStatus, 1) << option;
    EXPECT_EQ(result.errors, ownText("Nicht genügend Speicherplatz auf dem Datenträger\n"))
        << option;
  }
}

} // namespace
