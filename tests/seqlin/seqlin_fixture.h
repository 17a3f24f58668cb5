#pragma once

// Runs the built seqlin in a fresh folder: the input from a file or through
// a pipe, standard output to a file, and TMPDIR set to an empty folder of
// the test.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace seqlin_test {

class SeqlinRun : public ::testing::Test {
protected:
  SeqlinRun();

  // The input as the file "input" of the folder, on standard input.
  testing_support::RunResult sort(std::string_view input, std::vector<std::string> arguments = {},
                                  testing_support::RunOptions options = {});
  // The input through a pipe, which seqlin cannot view in memory.
  testing_support::RunResult sortPiped(std::string_view input,
                                       std::vector<std::string> arguments = {},
                                       testing_support::RunOptions options = {});
  // The folder that TMPDIR names, and what is left in it.
  const std::string& tempDir() const { return tempDir_; }
  std::vector<std::string> leftInTempDir() const;

  testing_support::ScopedTempDir dir;

private:
  std::string tempDir_;
};

// The lines, each followed by CR LF.
std::string crlfJoined(const std::vector<std::string>& lines);
// The lines in byte order, each followed by CR LF.
std::string byteSorted(std::vector<std::string> lines);

// Lines of a log of about 80 bytes, `size` bytes in all, written to `path`
// in pieces so that the test stays small.
void writeLogLines(const std::string& path, std::size_t size);

// A seqlin started by the test, whose process the test looks at while it
// runs; killed and waited for on destruction.
class SeqlinProcess {
public:
  struct Setup {
    std::vector<std::string> arguments;
    int input = -1;  // standard input; -1 for the null device
    int output = -1; // standard output; -1 for the null device
    std::string errors = "/dev/null";
    testing_support::EnvironmentChanges environment;
    // Run in the child before seqlin starts, such as a limit to set.
    std::function<void()> beforeStart;
  };
  explicit SeqlinProcess(const Setup& setup);
  ~SeqlinProcess();
  SeqlinProcess(const SeqlinProcess&) = delete;
  SeqlinProcess& operator=(const SeqlinProcess&) = delete;

  int pid() const { return pid_; }
  // The files that the process holds open, as /proc shows their names.
  std::vector<std::string> openFiles() const;
  void signal(int number) const;
  // The wait status, or nothing when it still runs at the deadline.
  std::optional<int> waitFor(std::chrono::milliseconds timeout);
  // The resources of the ended process: its peak memory in bytes.
  long peakMemory() const { return peakMemory_; }

private:
  int pid_ = -1;
  std::optional<int> status_;
  long peakMemory_ = -1;
};

} // namespace seqlin_test
