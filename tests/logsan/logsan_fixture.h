#pragma once

// Fixtures for logsan: a test folder that is the current directory, with
// console output caught, for steps run in the test process; and a folder of
// tools for runs of the built programs.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace logsan_test {

// The test process works in a fresh folder and catches console output.
class InFolder : public ::testing::Test {
protected:
  InFolder();
  ~InFolder() override;
  std::string file(std::string_view name) const { return dir.file(name); }
  std::string console();

  testing_support::ScopedTempDir dir;
  std::string sink;

private:
  std::string previousDirectory_;
};

// The console lines before the first checked name: an empty line, the banner
// and the count line.
std::string consoleHead(int count);

// logsan's exit statuses as the tests expect them: every log checked and
// none goes backwards; every log checked and one still goes backwards
// (found by --check, or its repair refused); a log not checked or the run
// not gone on (a name or log skipped, a fatal report, a usage error).
inline constexpr int kStatusClean = 0;
inline constexpr int kStatusRegressed = 1;
inline constexpr int kStatusTrouble = 2;

// Three stamps in rising order, for the lines of test logs.
inline const std::string kStampA = "2026-03-01 10:00:00";
inline const std::string kStampB = "2026-03-01 10:00:01";
inline const std::string kStampC = "2026-03-01 10:00:02";

// The console line of a refused repair; `reason` in UTF-8.
std::string refusal(const std::string& name, const std::string& reason);

// A folder of log files and a folder of tools: copies of the built programs,
// with stand-ins where a test needs them.
class LogsanRun : public ::testing::Test {
public:
  LogsanRun();
  // Copies a built program into the tools folder.
  void installTool(std::string_view name);
  // A shell script in the tools folder standing in for a program.
  void installStandIn(std::string_view name, std::string_view script);
  // An interpreter in the tools folder that runs `script` with $line set to
  // its command line and $doscmd to the real interpreter, for runs whose
  // COMSPEC names it (the returned path).
  std::string installInterpreter(std::string_view script);
  testing_support::RunResult runLogsan(testing_support::RunOptions options = {});
  std::string log(std::string_view name) const { return logs.file(name); }

  testing_support::ScopedTempDir logs;
  testing_support::ScopedTempDir tools;
};

// A log folder with A.ORV, which has regressions and repeated lines, and
// Z.ORV, which sorts last.
class RepairFolder : public LogsanRun {
public:
  void SetUp() override;
  // A run with COMSPEC naming `interpreter`.
  testing_support::RunResult runWith(const std::string& interpreter);
  // Moves a built program aside, so that a stand-in can call it.
  std::string realProgram(std::string_view name);

  const std::string original = testing_support::crlfLines(
      {kStampB + " b", kStampA + " a", kStampB + " b", kStampC + " c", kStampA + " a"});
  const std::string repaired =
      testing_support::crlfLines({kStampA + " a", kStampB + " b", kStampC + " c"});
};

} // namespace logsan_test
