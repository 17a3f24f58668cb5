// A run of logsan over the shipped example folder leaves the bytes of the
// reference run on every host: the repaired log, the work files, the
// report, the run log (its times aside) and the console output, but for
// the line in which the interpreter reports its copy.

#include "tests/logsan/logsan_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using logsan_test::kStatusClean;
using testing_support::readFile;

// The lines in which the interpreter reports a copy: doscmd and a German
// cmd.exe write "        1 Datei(en) kopiert.", other interpreters their
// own words or none.
std::string withoutCopyReports(const std::string& console) {
  static const std::regex kCopied("\r\n {8}1 [^\r\n]*\r\n");
  return std::regex_replace(console, kCopied, "\r\n");
}

// The run log with its dates and times in the stored form.
std::string withTimesMasked(const std::string& runLog) {
  static const std::regex kTime(
      "(Start|End) [0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(runLog, kTime, "$1 MM-DD-YYYY hh:mm:ss");
}

// The listing's lines, in byte order: each interpreter lists in an order
// of its own.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(ExampleRun, LeavesTheBytesOfTheReferenceRun) {
  testing_support::ScopedTempDir logs;
  testing_support::ScopedTempDir scratch;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::absolute(LOGSAN_EXAMPLE_LOGS)))
    fs::copy_file(entry.path(), fs::path(logs.path()) / entry.path().filename());
  std::string logsan = testing_support::programPath("logsan");
  testing_support::RunOptions options;
  options.directory = logs.path();
  options.stdoutFile = scratch.file("console");
  // An interpreter that looks along the search path finds seqlin and
  // linedrop beside logsan.
  options.environment["PATH"] =
      testing_support::searchPathWith(fs::path(logsan).parent_path().string());
  testing_support::RunResult result = testing_support::run(logsan, options);
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.errors;

  fs::path reference = fs::absolute(LOGSAN_EXAMPLE_RUN);
  EXPECT_EQ(withoutCopyReports(result.output),
            withoutCopyReports(readFile((reference / "console.txt").string())));
  fs::path expected = reference / "folder";
  ASSERT_EQ(namesIn(logs.path()), namesIn(expected));
  for (const std::string& name : namesIn(expected)) {
    std::string found = readFile(logs.file(name));
    std::string wanted = readFile((expected / name).string());
    if (name == "logsan.log")
      EXPECT_EQ(withTimesMasked(found), wanted) << name;
    else if (name == "logsan.tmp")
      EXPECT_EQ(sortedLines(found), sortedLines(wanted)) << name;
    else
      EXPECT_EQ(found, wanted) << name;
  }
}

} // namespace
