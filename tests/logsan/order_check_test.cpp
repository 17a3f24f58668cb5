/*
 * Writes small logs into the test's folder, runs logsan::checkOrder on them and compares three
 * results: the number of regressions returned, the console text and the records in logsan.err. A
 * regression is a line whose leading stamp is smaller in byte order than that of the line just
 * before it. The expected texts come from record and crlfLines, so they carry CR LF line ends.
 * Console sink and error file both gather output, which is why the table test empties them before
 * each case.
 */
#include "logsan/logsan.h"
#include "tests/logsan/logsan_fixture.h"

#include "common/run_error.h"

namespace {

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

class OrderCheck : public logsan_test::InFolder {};

// The record that logsan.err receives for one regression.
std::string record(const std::string& file, int line, const std::string& text) {
  return crlfLines(
      {"Datei: " + file,
       "Zeile " + std::to_string(line) + cp850(" ist im Datum kleiner als der Vorgänger."),
       "Zeile: " + text});
}

TEST_F(OrderCheck, RegressionsOnTheConsoleAndInTheErrorFile) {
  const std::string a = "2026-01-01 10:00:00";
  const std::string b = "2026-01-01 10:00:01";
  const std::string c = "2026-01-01 10:00:02";
  struct Case {
    const char* name;
    std::string content;
    int regressions;
    std::string console; // after the name and its blank
    std::string errors;
  };
  const Case cases[] = {
      {"rising", crlfLines({a + " x", b + " y", c}), 0, "", ""},
      {"one regression", crlfLines({b + " x", a + " y"}), 1, "\r\n" + a + " < " + b + "\r\n",
       record("T.ORV", 2, a + " y")},
      {"several", crlfLines({c, a, b, a}), 2,
       "\r\n" + a + " < " + c + "\r\n\r\n" + a + " < " + b + "\r\n",
       record("T.ORV", 2, a) + record("T.ORV", 4, a)},
      {"equal stamps, different rest", crlfLines({b + " zzz", b + " aaa"}), 0, "", ""},
      {"date part only", crlfLines({b, "2026-01-01"}), 1, "\r\n2026-01-01 < " + b + "\r\n",
       record("T.ORV", 2, "2026-01-01")},
      {"empty line, then any line", crlfLines({b, "", a}), 1, "\r\n < " + b + "\r\n",
       record("T.ORV", 2, "")},
      {"only the single step back counts", crlfLines({"1", "5", "2", "3"}), 1, "\r\n2 < 5\r\n",
       record("T.ORV", 3, "2")},
      {"empty file", "", 0, "", ""},
      {"bytes above 0x7F kept", crlfLines({b, a + " \x84\x94\x81"}), 1,
       "\r\n" + a + " < " + b + "\r\n", record("T.ORV", 2, a + " \x84\x94\x81")},
  };
  for (const auto& t : cases) {
    sink.clear();
    std::remove("logsan.err");
    writeFile(file("T.ORV"), t.content);
    EXPECT_EQ(logsan::checkOrder("T.ORV").regressions, t.regressions) << t.name;
    EXPECT_EQ(console(), "T.ORV " + t.console) << t.name;
    EXPECT_EQ(readFile(file("logsan.err")), t.errors) << t.name;
  }
}

TEST_F(OrderCheck, ErrorFileKeepsEarlierRecords) {
  writeFile(file("logsan.err"), "earlier\r\n");
  writeFile(file("B.ORV"), crlfLines({"2", "1"}));
  // Two checks of the same file leave two equal records behind the old text: the file is appended
  // to, and repeats are not merged.
  static_cast<void>(logsan::checkOrder("B.ORV"));
  static_cast<void>(logsan::checkOrder("B.ORV"));
  EXPECT_EQ(readFile(file("logsan.err")),
            "earlier\r\n" + record("B.ORV", 2, "1") + record("B.ORV", 2, "1"));
}

TEST_F(OrderCheck, MissingFileFailsBeforeItsNameIsShown) {
  try {
    static_cast<void>(logsan::checkOrder("GONE.ORV"));
    FAIL() << "no error raised";
  } catch (const rt::RunError& error) {
    EXPECT_EQ(error.number, 53);
  }
  EXPECT_EQ(console(), "");
}

} // namespace
