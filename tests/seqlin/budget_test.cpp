#include "tests/seqlin/seqlin_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace {

// A sanitizer's own memory would count as the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class SeqlinBudget : public seqlin_test::SeqlinRun {
protected:
  // Runs seqlin on the file `input` with standard output to the null
  // device; the peak memory of the ended process in bytes, as the host
  // accounts for it. The child is forked, not spawned: a spawned child
  // would be charged the peak of this test process, a forked one only
  // what this process holds when it forks.
  long peakMemory(const std::string& input, std::vector<std::string> arguments, int& status) {
    std::vector<std::string> environment =
        testing_support::environmentWith({{"TMPDIR", tempDir()}});
    std::vector<char*> envp = testing_support::pointersTo(environment);
    arguments.insert(arguments.begin(), testing_support::programPath("seqlin"));
    std::vector<char*> argv = testing_support::pointersTo(arguments);
    pid_t pid = ::fork();
    if (pid == 0) {
      int in = ::open(input.c_str(), O_RDONLY);
      int out = ::open("/dev/null", O_WRONLY);
      if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0)
        ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
      return -1;
    return usage.ru_maxrss * 1024L;
  }
};

// Lines of about 80 bytes up to `size` bytes, written in pieces so that
// this process stays small.
void writeLines(const std::string& path, std::size_t size) {
  std::mt19937 random(3);
  std::ofstream file(path, std::ios::binary);
  for (std::size_t written = 0; written < size;) {
    std::string line = "2024-01-01 00:" + std::to_string(10 + random() % 50) + " host-" +
                       std::to_string(random() % 16) + " request " + std::to_string(random()) +
                       " took " + std::to_string(random() % 1000) + " ms\r\n";
    file << line;
    written += line.size();
  }
}

TEST_F(SeqlinBudget, ThePeakMemoryStaysWithinTheBudgetAndNoRunFileStays) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizer's memory counts as the program's";
  // 12 MiB of lines fit into the budget of 40M; their output is merged by
  // the threads. 48 MiB go through run files.
  constexpr long kBudget = 40L << 20;
  for (std::size_t size : {std::size_t{12} << 20, std::size_t{48} << 20}) {
    writeLines(dir.file("input"), size);
    for (const char* threads : {"1", "8"}) {
      std::string shown = std::to_string(size >> 20) + " MiB, " + threads + " threads";
      int status = -1;
      long peak = peakMemory(dir.file("input"), {"-m", "40M", "-t", threads}, status);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown << ": " << status;
      EXPECT_GT(peak, 0) << shown;
      EXPECT_LE(peak, kBudget) << shown;
      EXPECT_TRUE(leftInTempDir().empty()) << shown;
    }
  }
}

} // namespace
