/*
 * Runs logsan on small folders and judges it by its exit status, console text and the files it
 * leaves. The tests go from an empty folder, through the order and choice of logs over two runs,
 * to an interpreter that fails. Each test writes its logs first, since the run lists the folder as
 * it finds it.
 */
#include "tests/logsan/logsan_fixture.h"

#include <regex>

namespace {

using logsan_test::consoleHead;
using logsan_test::kStatusClean;
using logsan_test::kStatusTrouble;
using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::writeFile;

class Driver : public logsan_test::LogsanRun {};

// One run's entry in logsan.log; group 1 captures the file count. Date and time are matched by
// shape, so the clock does not matter.
const std::regex kRunGroup(
    "===\r\nStart \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n(\\d+) Dateien verarbeitet\\.\r\n"
    "End \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n");

TEST_F(Driver, EmptyFolder) {
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean);
  EXPECT_EQ(result.output, consoleHead(0) + "\r\n");
  std::string runLog = readFile(log("logsan.log"));
  std::smatch match;
  // regex_match must cover the whole run log, so a second entry or stray text fails here. The
  // match points into runLog, which has to outlive it.
  ASSERT_TRUE(std::regex_match(runLog, match, kRunGroup)) << runLog;
  EXPECT_EQ(match[1], "0");
  EXPECT_EQ(readFile(log("logsan.tmp")), "");
}

TEST_F(Driver, NamesSortedInByteOrderAndTheLastNeverChecked) {
  const std::string rising = crlfLines({"2026-01-01 00:00:00 a", "2026-01-01 00:00:01 b"});
  writeFile(log("AB.ORV"), crlfLines({"2", "1"})); // sorts last: never checked
  writeFile(log("A1.ORV"), rising);
  writeFile(log("A.ORV"), rising);
  writeFile(log("notes.txt"), "x");
  for (int run = 1; run <= 2; ++run) {
    auto result = runLogsan();
    EXPECT_EQ(result.exitStatus, kStatusClean);
    // The head counts AB.ORV but not notes.txt, hence 3. Byte order puts '.' (2E) before '1' (31)
    // before 'B' (42).
    EXPECT_EQ(result.output, consoleHead(3) + "A.ORV A1.ORV \r\n");
  }
  std::string runLog = readFile(log("logsan.log"));
  // The second run appends its entry instead of replacing the first.
  auto groups = std::distance(std::sregex_iterator(runLog.begin(), runLog.end(), kRunGroup),
                              std::sregex_iterator());
  EXPECT_EQ(groups, 2);
  EXPECT_EQ(readFile(log("AB.ORV")), crlfLines({"2", "1"}));
  EXPECT_FALSE(fileExists(log("logsan.err")));
}

TEST_F(Driver, InterpreterThatCannotStartOrListsNothing) {
  testing_support::RunOptions options;
  options.environment["COMSPEC"] = tools.file("nothing-here");
  auto result = runLogsan(options);
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble);
  // The address may be any hex digits; only its form is checked.
  std::regex report("\r\n" + cp850("Unzulässiger Funktionsaufruf") +
                    " in Zeile Keine Zeilennummer in Modul LOGSAN   an Adresse "
                    "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  EXPECT_TRUE(std::regex_search(result.output, report)) << result.output;
  EXPECT_FALSE(fileExists(log("logsan.log")));

  // The listing's file is the run's own from the start: an interpreter
  // that writes nothing into it leaves it empty, and the folder's logs are
  // missing from it.
  installStandIn("quiet", "exit 0");
  // This one log is the 1 in the message expected below.
  writeFile(log("A.ORV"), crlfLines({logsan_test::kStampA}));
  options.environment["COMSPEC"] = tools.file("quiet");
  auto quiet = runLogsan(options);
  EXPECT_EQ(quiet.exitStatus, logsan_test::kStatusTrouble);
  EXPECT_NE(quiet.output.find(cp850("Die Liste logsan.tmp ist unvollständig: 1 .orv-Datei(en) "
                                    "des Ordners fehlen darin.\r\n")),
            std::string::npos)
      << quiet.output;
}

} // namespace
