// Failures that end linedrop with the fatal-error report, with standard
// output in a file: the report lands there, no key is waited for, every
// channel is closed with its data, and the exit status is 1.

#include "tests/linedrop/linedrop_expectations.h"
#include "tests/linedrop/linedrop_fixture.h"

namespace {

using linedrop_test::banner;
using linedrop_test::report;
using linedrop_test::withAddressesMasked;
using testing_support::readFile;
using testing_support::writeFile;

struct FailureCase {
  const char* name;
  std::string workFile;
  // LINEDROP.out before the run, made immutable when set: a file that its
  // mode alone keeps from being written is the user's to replace.
  std::optional<std::string> readOnlyOutput;
  std::string shownBeforeReport; // after the banner
  const char* message;
  std::string outputAfter; // LINEDROP.out after the run
};

// Test names show the case's name, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class Fatal : public linedrop_test::LinedropRun,
              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Fatal, ReportEndsTheRun) {
  const FailureCase& c = GetParam();
  writeFile(file("LINEDROP.inp"), c.workFile);
  if (c.readOnlyOutput) {
    writeFile(file("LINEDROP.out"), *c.readOnlyOutput);
    if (!testing_support::runningAsRoot() || !testing_support::makeReadOnly(file("LINEDROP.out")))
      GTEST_SKIP() << "making a file immutable needs root and a file system that takes flags";
  }

  auto result = runLinedrop();

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(withAddressesMasked(result.output), banner() + c.shownBeforeReport + report(c.message));
  EXPECT_TRUE(testing_support::fileExists(file("LINEDROP.out")));
  EXPECT_EQ(readFile(file("LINEDROP.out")), c.outputAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Fatal,
    ::testing::Values(
        // "LINEDROP.out" is opened, so emptied, before the first read fails.
        FailureCase{"WorkFileStartsWithCtrlZ",
                    "\x1a"
                    "abc\r\n",
                    std::nullopt, "Start", "Eingabe nach Dateiende", ""},
        // The output cannot be replaced before "Start"; the file keeps its
        // bytes.
        FailureCase{"OutputFileImmutable", "abc\r\n", "old\r\n", "", "Pfad-/Datei-Zugriffsfehler",
                    "old\r\n"},
        // The line before the long one was buffered; the end writes it out.
        FailureCase{"LineLongerThan32766Bytes", "first\r\n" + std::string(32767, 'x') + "\r\n",
                    std::nullopt, "Start.", "Unzulässiger Funktionsaufruf", "first\r\n"},
        FailureCase{"LongLineWithoutLineEndAtTheEnd", "a\r\nb\r\n" + std::string(40000, 'y'),
                    std::nullopt, "Start..", "Unzulässiger Funktionsaufruf", "a\r\nb\r\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
      return std::string(param.param.name);
    });

class FatalLimits : public linedrop_test::LinedropRun {};

// The longest line that fits one string is no failure.
TEST_F(FatalLimits, LineOf32766BytesIsFiltered) {
  std::string line(32766, 'z');
  writeFile(file("LINEDROP.inp"), line + "\r\n");
  auto result = runLinedrop();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(readFile(file("LINEDROP.out")), line + "\r\n");
}

} // namespace
