/*
 * Runs linedrop on small work files and compares exit status, screen text, error line and
 * LINEDROP.out with what the filter rules give. Each test writes its input into a folder of its
 * own, starts the program through the fixture and reads the output file back. The two case tables
 * run all their cases in one folder, so each case overwrites the work file that the one before it
 * left.
 */
#include "tests/linedrop/linedrop_fixture.h"

namespace {

using linedrop_test::banner;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

// Callers pass `read` as the length of each line plus 2 for its end, and 1 more for the whole
// file; `saved` is the share of the dropped lines. For A A B A that is 4 * 3 + 1 = 13 read and 3
// saved, so 10 put out.
std::string statistics(int lines, int repeats, int read, int saved) {
  auto n = [](int v) { return " " + std::to_string(v) + " "; };
  return crlfLines({"Zeilen:" + n(lines), "Mehrfach:" + n(repeats), "Bytes gelesen:" + n(read),
                    "Bytes gespart:" + n(saved), "Bytes ausgegeben:" + n(read - saved)});
}

class Filter : public linedrop_test::LinedropRun {};

TEST_F(Filter, WorkedExamples) {
  struct Case {
    const char* name;
    std::string input;
    // One mark for each line read: a dot when it is kept, a star when it is dropped.
    std::string marks;
    std::string output;
    std::string stats;
  };
  // A line is dropped only when it equals the one right before it, so the A after B stays. A
  // missing last line end is counted and written all the same: "a\r\nb" has 4 bytes but gives 3 +
  // 3 + 1 = 7 read.
  const Case cases[] = {
      {"one line", "abc\r\n", ".", "abc\r\n", statistics(1, 0, 6, 0)},
      {"A A B A", "A\r\nA\r\nB\r\nA\r\n", ".*..", "A\r\nB\r\nA\r\n", statistics(4, 1, 13, 3)},
      {"three equal lines", "x\r\nx\r\nx\r\n", ".**", "x\r\n", statistics(3, 2, 10, 6)},
      {"last line without line end", "a\r\nb", "..", "a\r\nb\r\n", statistics(2, 0, 7, 0)},
      {"empty first line then empty line", "\r\n\r\nz\r\n", ".*.", "\r\nz\r\n",
       statistics(3, 1, 8, 2)},
      {"case and trailing blank differ", "a\r\nA\r\nA \r\n", "...", "a\r\nA\r\nA \r\n",
       statistics(3, 0, 11, 0)},
      {"lf-only lines are one line", "a\nb\n", ".", "a\nb\n\r\n", statistics(1, 0, 7, 0)},
  };
  for (const auto& c : cases) {
    writeFile(file("LINEDROP.inp"), c.input);
    auto result = runLinedrop();
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_EQ(result.output, banner() + "Start" + c.marks + "\r\n" + c.stats) << c.name;
    EXPECT_EQ(readFile(file("LINEDROP.out")), c.output) << c.name;
  }
}

// A work file whose lines end in LF alone is filtered as the rules say,
// mostly as one line, and one line on standard error says so, naming the
// file given or, without a name, the work file.
TEST_F(Filter, LineFeedEndsAreToldOnStandardError) {
  struct Case {
    const char* name;
    std::string input;
    std::string marks;
    std::string stats;
    bool told;
  };
  // A lone CR ends a line but does not silence the notice; a single CR LF pair does. Both two-line
  // cases with an LF inside count 5 + 4 + 1 = 10 bytes.
  const Case cases[] = {
      {"LF line ends", "b\na\nb\n", ".", statistics(1, 0, 9, 0), true},
      {"a lone CR among them", "a\nb\rc\n", "..", statistics(2, 0, 10, 0), true},
      {"CR LF line ends", "b\r\na\r\n", "..", statistics(2, 0, 7, 0), false},
      {"one CR LF line end among them", "a\nb\r\nc\n", "..", statistics(2, 0, 10, 0), false},
  };
  const std::string tail = ": Zeilenenden LF statt CR LF, als eine Zeile gelesen\n";
  for (const auto& c : cases) {
    writeFile(file("LINEDROP.inp"), c.input);
    auto result = runLinedrop();
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_EQ(result.output, banner() + "Start" + c.marks + "\r\n" + c.stats) << c.name;
    EXPECT_EQ(result.errors,
              c.told ? testing_support::ownText("linedrop: LINEDROP.inp" + tail) : "")
        << c.name;
    // Given by name, the same bytes reach the filter through the copy into the work file, yet the
    // notice must name lf.txt.
    writeFile(file("lf.txt"), c.input);
    result = runLinedrop({"lf.txt"});
    EXPECT_EQ(result.exitStatus, 0) << c.name << ", named";
    EXPECT_EQ(result.errors, c.told ? testing_support::ownText("linedrop: lf.txt" + tail) : "")
        << c.name << ", named";
  }
}

TEST_F(Filter, EmptyWorkFileGivesUsageAndLeavesOutputAlone) {
  writeFile(file("LINEDROP.out"), "old\r\n");
  // The round without a work file has to come first, as the folder is kept between the rounds.
  for (bool present : {false, true}) {
    if (present)
      writeFile(file("linedrop.INP"), "");
    auto result = runLinedrop();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output,
              banner() + crlfLines({"", "Keinen Dateinamen gefunden.",
                                    "Syntax: linedrop.exe Dateiname", "Dateiname ohne Blanks."}));
    EXPECT_EQ(readFile(file("LINEDROP.out")), "old\r\n");
  }
  // The open of the missing work file created it, empty, in the spelling given.
  EXPECT_TRUE(testing_support::fileExists(file("linedrop.INP")));
}

TEST_F(Filter, ManyLinesWrapTheMarksAndCountExactly) {
  std::string input;
  // Halving `i` gives 125 different texts, each twice in a row, so dots and stars alternate.
  for (int i = 0; i < 250; ++i)
    input += "line " + std::to_string(i / 2) + "\r\n";
  writeFile(file("LINEDROP.inp"), input);
  auto result = runLinedrop();
  std::string marks;
  for (int i = 0; i < 250; ++i)
    marks += i % 2 ? '*' : '.';
  // "Start" takes 5 of the 80 columns, which leaves 75 marks for the first row, then 80, 80 and
  // the last 15.
  std::string shown = "Start" + marks.substr(0, 75) + "\r\n" + marks.substr(75, 80) + "\r\n" +
                      marks.substr(155, 80) + "\r\n" + marks.substr(235) + "\r\n";
  EXPECT_EQ(result.output.substr(banner().size(), shown.size()), shown);
  // The last colon stands before the bytes put out, a number that is one higher than the size of
  // the file.
  EXPECT_EQ(readFile(file("LINEDROP.out")).size() + 1,
            std::stoul(result.output.substr(result.output.rfind(':') + 1)));
}

} // namespace
