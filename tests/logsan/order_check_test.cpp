// The check of one log in the test process: what it shows on the console
// and records in logsan.err, what it does with a log it cannot read, and the
// same findings whether the log is read in one pass or cut into parts that
// threads check at once.

#include "logsan/order_check.h"
#include "logsan/showing.h"
#include "tests/logsan/logsan_fixture.h"

#include "common/host/file.h"

#include <cstdio>

namespace {

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

class OrderCheck : public logsan_test::InFolder {
protected:
  // The check of the log `name` as a run makes it, with `threads` threads
  // and parts of `partBytes`.
  logsan::CheckResult check(const std::string& name, unsigned threads = 0,
                            std::int64_t partBytes = logsan::OrderCheck::kPartBytes) {
    logsan::Showing showing(logsan::Showing::Form::Console, logsan::Showing::Records::Kept);
    host::Result<host::FileId> file = host::identityAt(name);
    logsan::OrderCheck checks({{name, file ? *file : host::FileId()}}, threads, partBytes);
    return checks.check(0, showing);
  }
  // What a check shows and records, from a fresh logsan.err.
  struct Seen {
    std::string console;
    std::string errors;
    logsan::CheckResult result;
  };
  Seen seen(const std::string& name, unsigned threads = 0,
            std::int64_t partBytes = logsan::OrderCheck::kPartBytes) {
    sink.clear();
    std::remove("logsan.err");
    logsan::CheckResult result = check(name, threads, partBytes);
    return {console(), readFile(file("logsan.err")), result};
  }
};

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
    writeFile(file("T.ORV"), t.content);
    Seen s = seen("T.ORV");
    EXPECT_EQ(s.result.regressions, t.regressions) << t.name;
    EXPECT_EQ(s.console, "T.ORV " + t.console) << t.name;
    EXPECT_EQ(s.errors, t.errors) << t.name;
  }
}

TEST_F(OrderCheck, ErrorFileKeepsEarlierRecords) {
  writeFile(file("logsan.err"), "earlier\r\n");
  writeFile(file("B.ORV"), crlfLines({"2", "1"}));
  static_cast<void>(check("B.ORV"));
  static_cast<void>(check("B.ORV"));
  EXPECT_EQ(readFile(file("logsan.err")),
            "earlier\r\n" + record("B.ORV", 2, "1") + record("B.ORV", 2, "1"));
}

TEST_F(OrderCheck, LogThatCannotBeReadIsSkippedWithWhatWasFoundBefore) {
  // A missing log is skipped before its name is shown; one that another
  // file replaced since it was listed, likewise; a line too long for a
  // line ends the check of the log after what was found before it.
  writeFile(file("LISTED.ORV"), crlfLines({"2", "1"}));
  host::Result<host::FileId> listed = host::identityAt("LISTED.ORV");
  ASSERT_TRUE(listed);
  writeFile(file("OTHER.ORV"), crlfLines({"2", "1"}));
  std::rename("OTHER.ORV", "LISTED.ORV");
  {
    logsan::Showing showing(logsan::Showing::Form::Console, logsan::Showing::Records::Kept);
    logsan::OrderCheck checks({{"GONE.ORV", {}}, {"LISTED.ORV", *listed}}, 0);
    EXPECT_TRUE(checks.check(0, showing).skipped);
    EXPECT_TRUE(checks.check(1, showing).skipped);
  }
  EXPECT_EQ(console(),
            cp850("\r\nGONE.ORV übergangen (Datei nicht gefunden).\r\n"
                  "\r\nLISTED.ORV übergangen (Die Datei wurde inzwischen durch eine andere "
                  "ersetzt).\r\n"));

  writeFile(file("LONG.ORV"), crlfLines({"2", "1", std::string(40000, 'x'), "0"}));
  Seen s = seen("LONG.ORV");
  EXPECT_TRUE(s.result.skipped);
  EXPECT_EQ(s.result.regressions, 1);
  EXPECT_EQ(s.console, cp850("LONG.ORV \r\n1 < 2\r\n\r\nLONG.ORV übergangen (Zeile länger als "
                             "32.766 Bytes, Zeilenenden LF statt CR LF?).\r\n"));
  EXPECT_EQ(s.errors, record("LONG.ORV", 2, "1"));
}

TEST_F(OrderCheck, PartsCheckedAtOnceFindWhatOnePassFinds) {
  // Lines whose ends need the rules around every place where the log may
  // be cut: an LF inside a line and the CR that follows a run of LFs, which
  // belongs to the line; CR alone and CR CR LF; NUL bytes, also between an
  // LF and a CR; empty lines; stamps that go back at the start of a part.
  std::string pattern;
  for (int i = 0; i < 40; ++i) {
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "2026-01-01 10:%02d:%02d", (i * 7) % 60, i % 60);
    pattern += stamp;
    switch (i % 8) {
    case 0:
      pattern += " a\n\r\n";
      break;
    case 1:
      pattern += " b\n\n\r\r\n";
      break;
    case 2:
      pattern += " c\r\r\n";
      break;
    case 3:
      pattern += std::string(" d\n\0\r\n", 6);
      break;
    case 4:
      pattern += std::string(" e\0f\r", 5);
      break;
    case 5:
      pattern += "\r\n\r\n";
      break;
    case 6:
      pattern += " g\n\r\n\r\n";
      break;
    default:
      pattern += " h\r\n";
      break;
    }
  }
  const std::string tooLong = std::string(33000, 'x') + "\r\n";
  const std::pair<const char*, std::string> cases[] = {
      {"rules at every cut", pattern + pattern + pattern},
      {"an end mark with lines after it", pattern + "\x1A" + pattern},
      {"a line too long in the middle", pattern + tooLong + pattern},
      {"no line end at the end", pattern + "2026-01-01 09:00:00 last"},
  };
  for (const auto& [what, content] : cases) {
    writeFile(file("T.ORV"), content);
    Seen one = seen("T.ORV");
    ASSERT_GT(one.result.regressions, 10) << what;
    for (unsigned threads : {1u, 3u}) {
      for (std::int64_t partBytes : {7, 64, 1000}) {
        Seen cut = seen("T.ORV", threads, partBytes);
        EXPECT_EQ(cut.console, one.console) << what << ", " << threads << " threads, " << partBytes;
        EXPECT_EQ(cut.errors, one.errors) << what << ", " << threads << " threads, " << partBytes;
        EXPECT_EQ(cut.result.regressions, one.result.regressions) << what;
        EXPECT_EQ(cut.result.skipped, one.result.skipped) << what;
      }
    }
  }
}

} // namespace
