// Ctrl+C during a long filter run: the run stops between two lines, says
// so right after the marks, closes its files with everything written so far
// and ends by the interrupt signal.

#include "linedrop_expectations.h"
#include "linedrop_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using linedrop_test::banner;
using testing_support::readFile;
using Clock = std::chrono::steady_clock;

// linedrop started in `directory` with standard input from /dev/null and
// standard output into `stdoutPath`; killed if the test leaves it running.
class StartedLinedrop {
public:
  StartedLinedrop(const std::string& directory, const std::string& stdoutPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // Interruptible even when the test itself runs with SIGINT ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string program = testing_support::programPath("linedrop");
    char* argv[] = {program.data(), nullptr};
    int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
      throw std::runtime_error("cannot start linedrop");
  }
  ~StartedLinedrop() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  StartedLinedrop(const StartedLinedrop&) = delete;
  StartedLinedrop& operator=(const StartedLinedrop&) = delete;

  void signal(int number) { ::kill(pid_, number); }
  // The wait status, or nothing when the program still runs at the deadline.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!status_ && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status_;
  }

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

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
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &before);
  StartedLinedrop run(dir.path(), stdoutPath);
  ::sigaction(SIGHUP, &before, nullptr);
  waitForMarks(stdoutPath);
  run.signal(SIGHUP);
  std::optional<int> status = run.waitForExit(std::chrono::seconds(5));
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
    StartedLinedrop run(dir.path(), stdoutPath);

    waitForMarks(stdoutPath);
    run.signal(SIGINT);
    std::optional<int> status = run.waitForExit(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "linedrop did not end after SIGINT";

    std::string shown = readFile(stdoutPath);
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
        shown.find("Bytes ausgegeben:") != std::string::npos)
      continue;

    ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
    ASSERT_GE(shown.size(), shownBeforeMarks.size());
    ASSERT_EQ(shown.substr(0, shownBeforeMarks.size()), shownBeforeMarks);
    auto marks = static_cast<std::size_t>(
        std::count(shown.begin() + static_cast<std::ptrdiff_t>(shownBeforeMarks.size()), shown.end(), '.'));
    ASSERT_GT(marks, 0u);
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
    return;
  }
  FAIL() << "every run ended before the break landed";
}

} // namespace
