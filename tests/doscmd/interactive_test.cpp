/*
 * Checks doscmd started without a /C line, when it reads its command lines from standard input,
 * and the arguments it turns down. withInput() puts the text into a file and runs doscmd on it, so
 * the tests can fix exactly where a line, or the whole input, ends.
 */
#include "tests/doscmd/doscmd_fixture.h"

namespace {

using testing_support::ownText;

using testing_support::writeFile;

class DoscmdInteractive : public doscmd_test::DoscmdRun {
protected:
  testing_support::RunResult withInput(const std::string& input) {
    writeFile(file(".stdin"), input);
    // The arguments stay empty, which is what makes doscmd read its input.
    testing_support::RunOptions options;
    options.stdinFile = file(".stdin");
    return doscmdWith(options);
  }
};

TEST_F(DoscmdInteractive, CarriesOutLinesUntilExit) {
  writeFile(file("a.txt"), "a");
  // Both CR LF and LF end a line, and empty or blank lines do nothing. The copy after "exit" must
  // not run, so c.txt stays absent.
  auto result = withInput("copy a.txt b.txt\r\n\n  \nexit\ncopy a.txt c.txt\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "        1 Datei(en) kopiert.\r\n"); // no prompt: input is a file
  EXPECT_TRUE(testing_support::fileExists(file("b.txt")));
  EXPECT_FALSE(testing_support::fileExists(file("c.txt")));
}

TEST_F(DoscmdInteractive, LeavesTheRestOfTheInputToThePrograms) {
  // doscmd may take no byte beyond its own line: whatever it read ahead would be missing from what
  // the probe copies.
  auto result = withInput(std::string(doscmd_test::kProbe) + " cat\nfor the program\r\n");
  EXPECT_EQ(result.output, "for the program\r\n");
}

TEST_F(DoscmdInteractive, EndOfInputGivesTheLastStatus) {
  // The last line has no line end and still runs; its status 3 becomes doscmd's own.
  auto result = withInput(std::string(doscmd_test::kProbe) + " exit 3");
  EXPECT_EQ(result.exitStatus, 3);
}

TEST_F(DoscmdInteractive, OtherArgumentsGetTheUsage) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/X"}, "Ungültiger Schalter - /X"},
      {{"/C"}, "Nach /C fehlt die Befehlszeile."},
      {{"/C", "dir", "/b"}, "Zu viele Parameter - /b"}};
  for (const auto& [arguments, line] : cases) {
    testing_support::RunOptions options;
    options.arguments = arguments;
    auto result = doscmdWith(options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errors, ownText(line + "\nAufruf: doscmd [/C Befehlszeile]\n"
                                            "       doscmd -h | --help | --version\n"));
  }
  // The switch counts in lower case too; status 4 can only come from the probe having run.
  testing_support::RunOptions lowerCase;
  lowerCase.arguments = {"/c", std::string(doscmd_test::kProbe) + " exit 4"};
  EXPECT_EQ(doscmdWith(lowerCase).exitStatus, 4);
}

} // namespace
