#include "tests/seqlin/seqlin_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using testing_support::cp850;
using testing_support::readFile;

// Lines enough to fill many runs under a budget of 100 bytes.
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
  struct Case {
    const char* name;
    bool closedPipe; // otherwise the full device
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string full = cp850("seqlin: Fehler beim Schreiben der Ausgabe (Nicht genügend "
                                 "Speicherplatz auf dem Datenträger).\r\n");
  const Case cases[] = {
      {"full device, in memory", false, {}, full},
      {"full device, external merge", false, {"-m", "100"}, full},
      {"closed pipe",
       true,
       {},
       "seqlin: Fehler beim Schreiben der Ausgabe (Die Ausgabe wurde geschlossen).\r\n"},
  };
  for (const auto& c : cases) {
    int input = ::open(dir.file("input").c_str(), O_RDONLY | O_CLOEXEC);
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
      "seqlin: Fehler beim Schreiben der Ausgabe (Die Ausgabe ist geschlossen).\r\n";
  const Case cases[] = {
      {"output, in memory", ">&-", {}, closedOutput},
      {"output, through run files", ">&-", {"-m", "100"}, closedOutput},
      {"output, help", ">&-", {"--help"}, closedOutput},
      {"input",
       "<&-",
       {"-m", "100"},
       "seqlin: Fehler beim Lesen der Eingabe (Die Eingabe ist geschlossen).\r\n"},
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
  testing_support::RunOptions options;
  options.environment["TMPDIR"] = missing;

  auto inMemory = sort(manyLines(), {}, options);
  EXPECT_EQ(inMemory.exitStatus, 0);
  EXPECT_EQ(inMemory.errors, "");

  auto external = sort(manyLines(), {"-m", "100"}, options);
  EXPECT_EQ(external.exitStatus, 1);
  EXPECT_EQ(external.output, "");
  EXPECT_EQ(external.errors, cp850("seqlin: Fehler beim Anlegen einer temporären Datei in " +
                                   missing + " (Pfad nicht gefunden).\r\n"));
}

TEST_F(SeqlinFailure, BreakWhileWaitingForInputRemovesTheTemporaries) {
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // With the FIFO held open read-write, neither of the next opens waits.
    int keep = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    int input = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    int output = ::open(dir.file("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto seqlin = start({"-m", "100"}, input, output);
    ::close(input);
    ::close(output);
    std::string lines = manyLines();
    ASSERT_EQ(::write(keep, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));

    // The input stays open: seqlin has written runs and waits for more.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (leftInTempDir().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(leftInTempDir().empty()) << signal;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    seqlin->signal(signal);
    int status = waitFor(*seqlin);
    ::close(keep);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << signal << ": " << status;
    EXPECT_TRUE(leftInTempDir().empty()) << signal;
    EXPECT_EQ(readFile(errorsPath()), "") << signal;
  }
}

} // namespace
