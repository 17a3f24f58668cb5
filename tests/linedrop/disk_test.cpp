// A disk that fills up under LINEDROP.out: the write or the final close
// that fails ends the run with "Diskette/Festplatte voll", and what reached
// the disk before stays. Needs root for a small file system of its own.

#include "tests/linedrop/linedrop_expectations.h"
#include "tests/linedrop/linedrop_fixture.h"
#include "tests/support/small_disk.h"

#include <algorithm>
#include <filesystem>

namespace {

using linedrop_test::banner;
using linedrop_test::marksAfterStart;
using linedrop_test::report;
using linedrop_test::withAddressesMasked;
using testing_support::readFile;

struct DiskCase {
  const char* name;
  int distinctLines;
  int repeatEach;
  // What follows the marks line before the report.
  std::string shownAfterMarks;
};

void PrintTo(const DiskCase& c, std::ostream* os) {
  *os << c.name;
}

class DiskFull : public linedrop_test::LinedropRun, public ::testing::WithParamInterface<DiskCase> {
protected:
  // Declared after the folder, so unmounted before it is removed.
  testing_support::SmallDisk disk;
};

TEST_P(DiskFull, ReportKeepsWhatReachedTheDisk) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "mounting a file system needs root";
  // 1536 KiB: room for the work file, not for both it and the output.
  const std::string diskPath = file("disk");
  if (!disk.mount(diskPath, "1536k"))
    GTEST_SKIP() << "cannot mount a tmpfs here";
  const DiskCase& c = GetParam();
  const std::string input = linedrop_test::numberedLines(c.distinctLines, c.repeatEach);
  const std::string expectedOut = linedrop_test::numberedLines(c.distinctLines);
  testing_support::writeFile(diskPath + "/LINEDROP.inp", input);

  testing_support::RunOptions options;
  options.directory = diskPath;
  options.stdoutFile = file("stdout.txt");
  auto result = testing_support::run(testing_support::programPath("linedrop"), options);

  EXPECT_EQ(result.exitStatus, 1);
  std::string shown = withAddressesMasked(result.output);
  const std::string shownBeforeMarks = banner() + "Start";
  std::string marks;
  for (char byte : shown.substr(std::min(shown.size(), shownBeforeMarks.size())))
    if (byte == '.' || byte == '*')
      marks += byte;
  EXPECT_EQ(shown, shownBeforeMarks + marksAfterStart(marks) + c.shownAfterMarks +
                       report("Diskette/Festplatte voll"));
  std::string written = readFile(diskPath + "/LINEDROP.out");
  EXPECT_FALSE(written.empty());
  EXPECT_LT(written.size(), expectedOut.size());
  EXPECT_TRUE(expectedOut.starts_with(written)) << "LINEDROP.out is not a prefix of the result";
}

INSTANTIATE_TEST_SUITE_P(
    Disk, DiskFull,
    ::testing::Values(
        // About 1 MB of distinct lines: a block write of the filter fails.
        DiskCase{"WhileWriting", 100'000, 1, ""},
        // 200,000 bytes of result, held in the buffer until the final close;
        // the statistics are shown before the close fails.
        DiskCase{"AtTheFinalClose", 20'000, 7,
                 "\r\n" + linedrop_test::statistics(140'000, 120'000, 1'400'001, 1'200'000)}),
    [](const ::testing::TestParamInfo<DiskCase>& param) { return std::string(param.param.name); });

} // namespace
