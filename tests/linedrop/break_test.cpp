// Ctrl+C during a long filter run: the run stops between two lines, says
// so right after the marks, closes its files with everything written so far
// and ends by the interrupt signal.

#include "tests/linedrop/linedrop_expectations.h"
#include "tests/linedrop/linedrop_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

using linedrop_test::banner;
using testing_support::readFile;
using Clock = std::chrono::steady_clock;

// linedrop started in `directory` with standard output into `stdoutPath`.
std::unique_ptr<testing_support::StartedProgram> startLinedrop(const std::string& directory,
                                                               const std::string& stdoutPath) {
  testing_support::RunOptions options;
  options.directory = directory;
  options.stdoutFile = stdoutPath;
  return testing_support::start(testing_support::programPath("linedrop"), options);
}

long long sizeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// Waits until the console output holds "Start" and some marks, that is,
// until the filter loop runs.
void waitForMarks(const std::string& stdoutPath) {
  auto least = static_cast<long long>(banner().size() + std::string_view("Start..").size());
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (sizeOf(stdoutPath) < least && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

class Break : public linedrop_test::LinedropRun {};

// A program started with hangups ignored, as under nohup, keeps them ignored.
TEST_F(Break, HangupIgnoredByTheCallerDoesNotStopTheRun) {
  const std::string stdoutPath = file("stdout.txt");
  testing_support::writeFile(file("LINEDROP.inp"), linedrop_test::numberedLines(3'000'000));
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &before);
  auto run = startLinedrop(dir.path(), stdoutPath);
  ::sigaction(SIGHUP, &before, nullptr);
  waitForMarks(stdoutPath);
  run->signal(SIGHUP);
  std::optional<int> status = run->waitForExit(std::chrono::seconds(5));
  ASSERT_TRUE(status) << "linedrop did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  std::string shown = readFile(stdoutPath);
  EXPECT_EQ(shown.find("*Unterbrochen*"), std::string::npos);
  EXPECT_NE(shown.find("\r\nZeilen: 3000000 \r\n"), std::string::npos);
}

TEST_F(Break, CtrlCStopsAfterTheLastWrittenLine) {
  const std::string shownBeforeMarks = banner() + "Start";
  const std::string stdoutPath = file("stdout.txt");
  // A run that ends before the signal lands is repeated with more lines.
  for (int lines : {3'000'000, 6'000'000}) {
    const std::string input = linedrop_test::numberedLines(lines);
    testing_support::writeFile(file("LINEDROP.inp"), input);
    auto run = startLinedrop(dir.path(), stdoutPath);

    waitForMarks(stdoutPath);
    run->signal(SIGINT);
    std::optional<int> status = run->waitForExit(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "linedrop did not end after SIGINT";

    std::string shown = readFile(stdoutPath);
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
        shown.find("Bytes ausgegeben:") != std::string::npos)
      continue;

    ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
    ASSERT_GE(shown.size(), shownBeforeMarks.size());
    ASSERT_EQ(shown.substr(0, shownBeforeMarks.size()), shownBeforeMarks);
    auto marks = static_cast<std::size_t>(std::count(
        shown.begin() + static_cast<std::ptrdiff_t>(shownBeforeMarks.size()), shown.end(), '.'));
    ASSERT_GT(marks, 0u);
    // The break message follows the last mark, with no line end around it.
    std::string expected = shownBeforeMarks +
                           linedrop_test::marksAfterStart(std::string(marks, '.')) +
                           "*Unterbrochen*";
    EXPECT_EQ(shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 120)),
              expected.substr(expected.size() - std::min<std::size_t>(expected.size(), 120)));
    EXPECT_TRUE(shown == expected) << "console output differs before its last 120 bytes";
    // Every line that got its mark is in LINEDROP.out, and nothing else.
    std::string written = readFile(file("LINEDROP.out"));
    EXPECT_EQ(written.size(), marks * 10);
    EXPECT_TRUE(written == input.substr(0, marks * 10))
        << "LINEDROP.out is not the first " << marks << " lines";
    return;
  }
  FAIL() << "every run ended before the break landed";
}

} // namespace
