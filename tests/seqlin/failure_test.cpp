#include "tests/seqlin/seqlin_fixture.h"
#include "tests/support/input_wait.h"
#include "tests/support/open_fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace {

using testing_support::ownText;
using testing_support::readFile;

// More bytes of lines than the smallest budget holds.
constexpr std::size_t kBeyondTheFloor = std::size_t{24} << 20;

// Lines of a small input.
std::string manyLines() {
  std::string input;
  for (int i = 300; i > 0; --i)
    input += "line " + std::to_string(i) + "\r\n";
  return input;
}

class SeqlinFailure : public seqlin_test::SeqlinRun {
protected:
  // Starts seqlin with the given standard input and output, standard
  // error to a file of the test, and TMPDIR set to the test's folder.
  std::unique_ptr<testing_support::StartedProgram> start(const std::vector<std::string>& arguments,
                                                         int input, int output) {
    testing_support::RunOptions options;
    options.arguments = arguments;
    options.stdinHandle = input;
    options.stdoutHandle = output;
    options.stderrFile = errorsPath();
    options.environment["TMPDIR"] = tempDir();
    return testing_support::start(testing_support::programPath("seqlin"), options);
  }

  // The status of the ended child; one that runs on for 10 seconds is
  // killed, which shows as SIGKILL.
  static int waitFor(testing_support::StartedProgram& program) {
    if (auto status = program.waitForExit(std::chrono::seconds(10)))
      return *status;
    program.signal(SIGKILL);
    return program.wait();
  }

  std::string errorsPath() const { return dir.file("errors"); }
};

TEST_F(SeqlinFailure, FailedWriteGivesStatusOneAndAMessage) {
  testing_support::writeFile(dir.file("input"), manyLines());
  seqlin_test::writeLogLines(dir.file("large"), kBeyondTheFloor);
  struct Case {
    const char* name;
    bool closedPipe; // otherwise the full device
    std::vector<std::string> arguments;
    const char* input;
    std::string message;
  };
  const std::string full = ownText("seqlin: Fehler beim Schreiben der Ausgabe (Nicht genügend "
                                   "Speicherplatz auf dem Datenträger).\n");
  const Case cases[] = {
      {"full device, in memory", false, {}, "input", full},
      {"full device, external merge", false, {"-m", "16M"}, "large", full},
      {"closed pipe",
       true,
       {},
       "input",
       ownText("seqlin: Fehler beim Schreiben der Ausgabe (Die Ausgabe wurde geschlossen).\n")},
  };
  for (const auto& c : cases) {
    int input = ::open(dir.file(c.input).c_str(), O_RDONLY | O_CLOEXEC);
    int output = -1;
    if (c.closedPipe) {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      ::close(ends[0]);
      output = ends[1];
    } else {
      output = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    int status = waitFor(*start(c.arguments, input, output));
    ::close(input);
    ::close(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": status " << status;
    EXPECT_EQ(readFile(errorsPath()), c.message) << c.name;
    EXPECT_TRUE(leftInTempDir().empty()) << c.name;
  }
}

TEST_F(SeqlinFailure, AClosedStandardHandleIsNamed) {
  testing_support::writeFile(dir.file("input"), manyLines());
  struct Case {
    const char* name;
    const char* redirection; // of the shell that starts seqlin
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string closedOutput =
      ownText("seqlin: Fehler beim Schreiben der Ausgabe (Die Ausgabe ist geschlossen).\n");
  const Case cases[] = {
      {"output, in memory", ">&-", {}, closedOutput},
      {"output, through run files", ">&-", {"-m", "100"}, closedOutput},
      {"output, help", ">&-", {"--help"}, closedOutput},
      {"input",
       "<&-",
       {"-m", "100"},
       ownText("seqlin: Fehler beim Lesen der Eingabe (Die Eingabe ist geschlossen).\n")},
  };
  for (const auto& c : cases) {
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.stdinFile = dir.file("input");
    options.environment["TMPDIR"] = tempDir();
    options.arguments = {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirection,
                         testing_support::programPath("seqlin")};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    auto result = testing_support::run("/bin/sh", options);
    EXPECT_EQ(result.exitStatus, 1) << c.name;
    EXPECT_EQ(result.errors, c.message) << c.name;
    EXPECT_TRUE(leftInTempDir().empty()) << c.name;
  }
}

TEST_F(SeqlinFailure, RunsGoToTmpdirOnlyWhenTheBudgetIsExceeded) {
  std::string missing = dir.file("missing");
  seqlin_test::writeLogLines(dir.file("large"), kBeyondTheFloor);
  testing_support::RunOptions options;
  options.directory = dir.path();
  options.stdinFile = dir.file("large");
  options.environment["TMPDIR"] = missing;

  auto inMemory = testing_support::run(testing_support::programPath("seqlin"), options);
  EXPECT_EQ(inMemory.exitStatus, 0);
  EXPECT_EQ(inMemory.errors, "");

  options.arguments = {"-m", "16M"};
  auto external = testing_support::run(testing_support::programPath("seqlin"), options);
  EXPECT_EQ(external.exitStatus, 1);
  EXPECT_EQ(external.output, "");
  EXPECT_EQ(external.errors, ownText("seqlin: Fehler beim Anlegen einer temporären Datei in " +
                                     missing + " (Pfad nicht gefunden).\n"));
}

// seqlin started on a FIFO that the test writes more lines into than the
// floor holds, and then keeps open: seqlin has written runs and waits for
// more, as the awaited_input library tells the test.
class SeqlinSpilling : public SeqlinFailure {
protected:
  void SetUp() override {
    seqlin_test::writeLogLines(dir.file("lines"), kBeyondTheFloor);
    lines_ = testing_support::readFile(dir.file("lines"));
  }

  // Starts seqlin and feeds it; false when it has not taken every line and
  // come to wait for more by the deadline.
  bool startSpilling() {
    std::string name = dir.file("fifo-" + std::to_string(++started_));
    input_ = std::make_unique<testing_support::OpenFifo>(name);
    testing_support::InputWait waiting(name + ".waiting", lines_.size());
    int input = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
      return false;
    seqlin_test::SeqlinProcess::Setup setup;
    setup.arguments = {"-m", "16M"};
    setup.input = input;
    setup.errors = errorsPath();
    setup.environment = waiting.environment();
    setup.environment["TMPDIR"] = tempDir();
    seqlin_ = std::make_unique<seqlin_test::SeqlinProcess>(setup);
    ::close(input);
    return input_->feed(lines_, std::chrono::seconds(5)) &&
           waiting.waitUntilWaiting(std::chrono::seconds(5));
  }

  // The files in TMPDIR that seqlin holds open.
  std::size_t runsHeld() const {
    std::size_t held = 0;
    for (const std::string& name : seqlin_->openFiles())
      held += name.starts_with(tempDir() + "/");
    return held;
  }

  std::string lines_;
  int started_ = 0;
  std::unique_ptr<testing_support::OpenFifo> input_;
  std::unique_ptr<seqlin_test::SeqlinProcess> seqlin_;
};

TEST_F(SeqlinSpilling, RunFilesHaveNoName) {
  ASSERT_TRUE(startSpilling());
  EXPECT_GT(runsHeld(), 0u);
  EXPECT_TRUE(leftInTempDir().empty());
  seqlin_->signal(SIGKILL);
  EXPECT_TRUE(seqlin_->waitFor(std::chrono::seconds(5)));
}

TEST_F(SeqlinSpilling, BreakWhileWaitingForInputLeavesNoFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    // The input stays open: seqlin has written runs and waits for more.
    ASSERT_TRUE(startSpilling()) << signal;
    ASSERT_GT(runsHeld(), 0u) << signal;
    seqlin_->signal(signal);
    auto status = seqlin_->waitFor(std::chrono::seconds(5));
    ASSERT_TRUE(status) << signal;
    // A break ends seqlin by the signal that asked for it.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << signal << ": " << *status;
    EXPECT_TRUE(leftInTempDir().empty()) << signal;
    EXPECT_EQ(readFile(errorsPath()), "") << signal;
  }
}

} // namespace
