// seqlin with a terminal on standard error: a sort that takes longer than
// about a second shows how far it is on one line, which it clears at the
// end; standard error in a file and standard output get nothing of it.
// The input is held at a point (a pipe that the test writes, a read held by
// the held_read library) until the terminal shows the line.

#include "tests/seqlin/seqlin_fixture.h"
#include "tests/support/open_fifo.h"
#include "tests/support/pty_session.h"
#include "tests/support/read_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace {

using namespace std::chrono_literals;
using testing_support::PtySession;

constexpr auto kDeadline = 5s;

// Lines "line N" in a shuffled order, each with CR LF.
std::vector<std::string> shuffledLines(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back("line " + std::to_string(i));
  std::shuffle(lines.begin(), lines.end(), std::mt19937(3));
  return lines;
}

void writeAll(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(handle, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// True when the last row that the terminal shows is empty.
bool lastRowCleared(const std::string& output) {
  std::vector<std::string> rows = testing_support::screenRows(output, 80);
  return rows.empty() || rows.back().find_first_not_of(' ') == std::string::npos;
}

class SeqlinTerminal : public seqlin_test::SeqlinRun {
protected:
  void SetUp() override {
    if (!PtySession::available())
      GTEST_SKIP() << "no pseudo-terminal can be opened here";
  }
  // A shell line on the terminal, in the test's folder.
  testing_support::PtyOptions onTerminal(const std::string& line) {
    testing_support::PtyOptions o;
    o.program = "/bin/sh";
    o.arguments = {"-c", line};
    o.directory = dir.path();
    o.environment = {{"LC_ALL", "C.UTF-8"}, {"TMPDIR", tempDir()}};
    return o;
  }
};

TEST_F(SeqlinTerminal, APipeShowsTheBytesReadAndOnlyOnTheTerminal) {
  std::vector<std::string> lines = shuffledLines(30'000);
  std::string input = seqlin_test::crlfJoined(lines);
  std::string half = input.substr(0, input.size() / 2);

  // The same sort with standard error in a file, started first: once the
  // terminal shows the line, its sort has run as long.
  int quiet[2];
  ASSERT_EQ(::pipe2(quiet, O_CLOEXEC), 0);
  testing_support::RunOptions options;
  options.directory = dir.path();
  options.stdinHandle = quiet[0];
  options.stdoutFile = dir.file("quiet.out");
  options.stderrFile = dir.file("quiet.err");
  options.environment = {{"TMPDIR", tempDir()}};
  auto redirected = testing_support::start(testing_support::programPath("seqlin"), options);
  ::close(quiet[0]);
  writeAll(quiet[1], half);

  testing_support::OpenFifo feed(dir.file("in"));
  PtySession session(
      onTerminal("exec '" + testing_support::programPath("seqlin") + "' <in >sorted.out"));
  ASSERT_TRUE(feed.feed(half, kDeadline)) << session.output();
  EXPECT_TRUE(session.waitFor(" Bytes gelesen", kDeadline)) << session.output();

  ASSERT_TRUE(feed.feed(input.substr(half.size()), kDeadline));
  feed.close();
  writeAll(quiet[1], input.substr(half.size()));
  ::close(quiet[1]);
  std::optional<int> status = session.waitForExit(kDeadline);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << session.output();
  EXPECT_TRUE(lastRowCleared(session.output())) << session.output();
  std::string sorted = seqlin_test::byteSorted(lines);
  EXPECT_TRUE(testing_support::readFile(dir.file("sorted.out")) == sorted);

  std::optional<int> quietStatus = redirected->waitForExit(kDeadline);
  ASSERT_TRUE(quietStatus.has_value());
  EXPECT_TRUE(WIFEXITED(*quietStatus) && WEXITSTATUS(*quietStatus) == 0);
  EXPECT_TRUE(testing_support::readFile(dir.file("quiet.out")) == sorted);
  EXPECT_EQ(testing_support::readFile(dir.file("quiet.err")), "");
}

TEST_F(SeqlinTerminal, AFileShowsThePercentageRead) {
  // Beyond the budget of 16M the file is read, not viewed in memory, and
  // the read is held at its middle.
  std::vector<std::string> lines = shuffledLines(1'000'000);
  std::string input = seqlin_test::crlfJoined(lines);
  testing_support::writeFile(dir.file("input"), input);
  testing_support::ReadHold hold(dir.file("hold"), input.size() / 2);
  PtySession session(onTerminal(hold.shellAssignments() + "exec '" +
                                testing_support::programPath("seqlin") +
                                "' -m 16M -t 1 input >sorted.out"));
  EXPECT_TRUE(session.waitFor(" % gelesen", kDeadline)) << session.output();
  hold.release();
  std::optional<int> status = session.waitForExit(kDeadline);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << session.output();
  EXPECT_TRUE(lastRowCleared(session.output())) << session.output();
  EXPECT_TRUE(testing_support::readFile(dir.file("sorted.out")) == seqlin_test::byteSorted(lines));
}

} // namespace
