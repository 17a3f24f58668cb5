/*
 * Checks doscmd's "dir" command against a folder that SetUp fills with matching names, near
 * misses, links and subfolders. The tests hand command lines to the fixture's doscmd() and compare
 * exit status, output and errors, or read back the file that a redirection filled. The expected
 * lists and totals rest on the exact set of files in SetUp, so a matching file added there changes
 * them.
 */
#include "tests/doscmd/doscmd_fixture.h"

#include <filesystem>

namespace {

using testing_support::ownText;

using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

class DoscmdDir : public doscmd_test::DoscmdRun {
protected:
  void SetUp() override {
    // Five of these names match *.orv in some mix of case. The other three differ by extension, by
    // a further extension or by a leading dot.
    for (const char* name :
         {"b.orv", "A.ORV", "c.Orv", "a b.orv", "\x84.orv", "d.txt", "e.orv.bak", ".hidden.orv"})
      writeFile(file(name), "12345");
    // Never listed: symbolic links, whatever they point to, and names that
    // hold a control byte, which would break the listing's lines.
    std::filesystem::create_symlink("b.orv", file("link.orv"));
    std::filesystem::create_symlink("nowhere", file("dangling.orv"));
    for (const char* name : {"notes.txt\ra.orv", "\x1A.orv", "tab\t.orv"})
      writeFile(file(name), "12345");
    // A folder whose name fits the pattern, so that a listing by name alone would show it.
    std::filesystem::create_directory(file("x.orv"));
    std::filesystem::create_directory(file("Logs"));
    writeFile(file("Logs/z.TXT"), "");
  }
};

TEST_F(DoscmdDir, BareListingHoldsMatchingRegularFilesInByteOrder) {
  // Bytes compare as unsigned values: A (0x41), a (0x61), b (0x62), c (0x63), then 0x84 last.
  const std::string allLogs = crlfLines({"A.ORV", "a b.orv", "b.orv", "c.Orv", "\x84.orv"});
  struct Case {
    std::string line;
    std::string output;
  };
  // "?" stands for one character, so "a b.orv" drops out of the second list. LOGS and logs both
  // find Logs, and /B may stand before or after the name.
  const Case cases[] = {
      {"DIR /B *.ORV", allLogs},
      {"dir /b ?.orv", crlfLines({"A.ORV", "b.orv", "c.Orv", "\x84.orv"})},
      {"dir /b LOGS/*.txt", crlfLines({"z.TXT"})},
      {"dir logs /B", crlfLines({"z.TXT"})},
  };
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, 0) << c.line;
    EXPECT_EQ(result.output, c.output) << c.line;
  }

  auto result = doscmd("dir *.orv /b >logsan.tmp");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(readFile(file("logsan.tmp")), allLogs);
}

TEST_F(DoscmdDir, FullListingNamesEachFileWithTotals) {
  auto result = doscmd("dir *.orv");
  EXPECT_EQ(result.exitStatus, 0);
  std::size_t previous = 0;
  // Positions must rise from name to name, which checks the order without fixing the other
  // columns.
  for (const char* name :
       {" A.ORV\r\n", " a b.orv\r\n", " b.orv\r\n", " c.Orv\r\n", " \x84.orv\r\n"}) {
    std::size_t at = result.output.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, previous) << name;
    previous = at;
  }
  // Five files of 5 bytes each make the 25.
  EXPECT_NE(result.output.find("5 Datei(en)             25 Bytes\r\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("x.orv"), std::string::npos);
  EXPECT_EQ(result.output.find(".hidden"), std::string::npos);
}

TEST_F(DoscmdDir, NoMatchLeavesAnEmptyListingAndFails) {
  auto result = doscmd("dir *.log /b >logsan.tmp");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors, ownText("Datei nicht gefunden\n"));
  // The redirection target is created even though nothing matches, and the message goes to
  // standard error, so the file stays empty.
  EXPECT_TRUE(testing_support::fileExists(file("logsan.tmp")));
  EXPECT_EQ(readFile(file("logsan.tmp")), "");
}

TEST_F(DoscmdDir, RejectsUnknownSwitchesAndSecondPatterns) {
  for (const char* line : {"dir /w", "dir *.orv *.txt"}) {
    auto result = doscmd(line);
    EXPECT_EQ(result.exitStatus, 1) << line;
    EXPECT_EQ(result.output, "") << line;
    EXPECT_NE(result.errors, "") << line;
  }
}

} // namespace
