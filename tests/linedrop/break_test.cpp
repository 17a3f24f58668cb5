// Ctrl+C during a filter run, held in the middle of its work file when the
// signal comes: the run stops between two lines, says so right after the
// marks, closes its files with everything written so far and ends by the
// interrupt signal.

#include "tests/linedrop/linedrop_expectations.h"
#include "tests/linedrop/linedrop_fixture.h"
#include "tests/support/read_hold.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/wait.h>

namespace {

using linedrop_test::banner;
using testing_support::readFile;
using namespace std::chrono_literals;

// The lines of the work file, 30 MB. The run is held where it reads the
// middle: the reader is only a few blocks of 1 MiB ahead of the filter,
// which has then taken most of the first half.
constexpr int kLines = 3'000'000;

class Break : public linedrop_test::LinedropRun {
protected:
  void SetUp() override {
    input = linedrop_test::numberedLines(kLines);
    testing_support::writeFile(file("LINEDROP.inp"), input);
  }
  // linedrop with standard output in `stdoutPath`, held at the middle of
  // its work file; it keeps the signals that the test ignores ignored.
  std::unique_ptr<testing_support::StartedProgram> startHeld(testing_support::ReadHold& hold) {
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.stdoutFile = stdoutPath;
    options.environment = hold.environment();
    return testing_support::start(testing_support::programPath("linedrop"), options);
  }
  std::string input;
  const std::string stdoutPath = file("stdout.txt");
};

// A program started with hangups ignored, as under nohup, keeps them ignored.
TEST_F(Break, HangupIgnoredByTheCallerDoesNotStopTheRun) {
  testing_support::ReadHold hold(file("hold"), input.size() / 2);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &before);
  auto run = startHeld(hold);
  ::sigaction(SIGHUP, &before, nullptr);
  ASSERT_TRUE(hold.waitUntilHeld(5s)) << "linedrop did not get to the middle of its work file";
  run->signal(SIGHUP);
  hold.release();
  std::optional<int> status = run->waitForExit(5s);
  ASSERT_TRUE(status) << "linedrop did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  std::string shown = readFile(stdoutPath);
  EXPECT_EQ(shown.find("*Unterbrochen*"), std::string::npos);
  EXPECT_NE(shown.find("\r\nZeilen: " + std::to_string(kLines) + " \r\n"), std::string::npos);
}

TEST_F(Break, CtrlCStopsAfterTheLastWrittenLine) {
  const std::string shownBeforeMarks = banner() + "Start";
  testing_support::ReadHold hold(file("hold"), input.size() / 2);
  auto run = startHeld(hold);
  ASSERT_TRUE(hold.waitUntilHeld(5s)) << "linedrop did not get to the middle of its work file";
  run->signal(SIGINT);
  hold.release();
  std::optional<int> status = run->waitForExit(5s);
  ASSERT_TRUE(status) << "linedrop did not end after SIGINT";

  std::string shown = readFile(stdoutPath);
  ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  ASSERT_GE(shown.size(), shownBeforeMarks.size());
  ASSERT_EQ(shown.substr(0, shownBeforeMarks.size()), shownBeforeMarks);
  auto marks = static_cast<std::size_t>(std::count(
      shown.begin() + static_cast<std::ptrdiff_t>(shownBeforeMarks.size()), shown.end(), '.'));
  ASSERT_GT(marks, 0u);
  ASSERT_LT(marks, static_cast<std::size_t>(kLines));
  // The break message follows the last mark, with no line end around it.
  std::string expected =
      shownBeforeMarks + linedrop_test::marksAfterStart(std::string(marks, '.')) + "*Unterbrochen*";
  EXPECT_EQ(shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 120)),
            expected.substr(expected.size() - std::min<std::size_t>(expected.size(), 120)));
  EXPECT_TRUE(shown == expected) << "console output differs before its last 120 bytes";
  // Every line that got its mark is in LINEDROP.out, and nothing else.
  std::string written = readFile(file("LINEDROP.out"));
  EXPECT_EQ(written.size(), marks * 10);
  EXPECT_TRUE(written == input.substr(0, marks * 10))
      << "LINEDROP.out is not the first " << marks << " lines";
}

} // namespace
