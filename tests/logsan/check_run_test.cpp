// Runs of logsan that check many logs: on all processors they show, record
// and repair exactly what a run on one processor does; a log that cannot be
// read is skipped and the run goes on; --check lists the folder itself,
// needs only read access and writes nothing; --json gives JSON Lines.

#include "tests/logsan/logsan_fixture.h"
#include "tests/support/preload.h"

#include "common/host/file.h"
#include "common/host/machine.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::fileExists;
using testing_support::namesIn;
using testing_support::ownText;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::consoleHead;
using logsan_test::kStampA;
using logsan_test::kStampB;
using logsan_test::kStampC;

const std::string kTaskset = "/usr/bin/taskset";
const std::string kSetpriv = "/usr/bin/setpriv";

// The date and time of the run log's records, which differ from run to run.
std::string maskedRunLog(const std::string& runLog) {
  static const std::regex kWhen("\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d");
  return std::regex_replace(runLog, kWhen, "DATE TIME");
}

// A line of a large log: its stamp counts lines, and the line's end is one
// of those whose rules matter where the log is cut.
std::string largeLogLine(int i) {
  char stamp[32];
  // Every 97th stamp steps back.
  std::snprintf(stamp, sizeof stamp, "2026-03-01 %08d", i % 97 == 0 ? i - 50 : i);
  static const std::string kEnds[] = {" entry\r\n", " a\nb\r\n", std::string(" d\0e\r\n", 6),
                                      " f\n\r\n", " g\n\n\r\r\n"};
  // An empty line, which goes back from every stamp, every 101st line.
  return stamp + (i % 101 == 0 ? std::string(" c\r\r\n") : kEnds[i % 5]);
}

class CheckRun : public logsan_test::LogsanRun {
public:
  // A folder of logs: one large enough to be cut into parts on several
  // processors, many regressions, odd names (a blank, code page 850 and
  // UTF-8 bytes, a name the rules refuse), a log whose lines end in LF
  // alone, one with a line too long, logs to repair after it, and the last.
  static void fill(const testing_support::ScopedTempDir& folder) {
    std::string large;
    for (int i = 1; large.size() < (std::size_t{17} << 20); ++i)
      large += largeLogLine(i);
    writeFile(folder.file("A.ORV"), large);
    std::string many;
    for (int i = 0; i < 100; ++i)
      many += crlfLines({kStampB + " b " + std::to_string(i), kStampA + " a"});
    writeFile(folder.file("B.ORV"), many);
    writeFile(folder.file("A;x.orv"), crlfLines({kStampB, kStampA}));
    writeFile(folder.file("a b.orv"), crlfLines({kStampC, kStampA, kStampB}));
    writeFile(folder.file("lf.orv"), kStampB + " b\n" + kStampA + " a\n");
    writeFile(folder.file("long.orv"),
              crlfLines({kStampB, kStampA, std::string(40000, 'x'), kStampA}));
    writeFile(folder.file("m.orv"), crlfLines({kStampC + " c", kStampA + " a"}));
    writeFile(folder.file("\x81.orv"), crlfLines({kStampB + " \x81", kStampA + " \x84"}));
    writeFile(folder.file("\xC3\x84.orv"), crlfLines({kStampA, kStampB}));
    writeFile(folder.file("\xE1zz.orv"), crlfLines({kStampC, kStampA}));
  }

  // A run of logsan in `folder`, on one processor when `pinned`.
  // On every processor, or pinned to one.
  enum class Processors { All, One };
  testing_support::RunResult runIn(const testing_support::ScopedTempDir& folder,
                                   std::vector<std::string> arguments, Processors processors) {
    testing_support::RunOptions options;
    options.directory = folder.path();
    options.environment["COMSPEC"] = std::nullopt;
    if (processors == Processors::All) {
      options.arguments = std::move(arguments);
      return testing_support::run(tools.file("logsan"), options);
    }
    options.arguments = {"-c", "0", tools.file("logsan")};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return testing_support::run(kTaskset, options);
  }

  // A run as the user 65534, whose files go to the tools folder.
  testing_support::RunResult runAsStranger(std::vector<std::string> arguments) {
    fs::permissions(tools.path(), fs::perms(0777), fs::perm_options::replace);
    testing_support::RunOptions options;
    options.directory = logs.path();
    options.stdoutFile = tools.file("stdout.txt");
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", tools.file("logsan")};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment["COMSPEC"] = std::nullopt;
    return testing_support::run(kSetpriv, options);
  }
};

TEST_F(CheckRun, AllProcessorsShowRecordAndRepairWhatOneDoes) {
  if (!fs::exists(kTaskset))
    GTEST_SKIP() << "pinning a run to one processor needs " << kTaskset;
  if (host::usableProcessors() < 2)
    GTEST_SKIP() << "the test process may use only one processor";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--check", "--json"}}) {
    const std::string what = arguments.empty() ? "run" : "check with JSON";
    testing_support::ScopedTempDir all;
    testing_support::ScopedTempDir one;
    fill(all);
    fill(one);
    auto onAll = runIn(all, arguments, Processors::All);
    auto onOne = runIn(one, arguments, Processors::One);
    EXPECT_EQ(onAll.exitStatus, logsan_test::kStatusTrouble) << what;
    EXPECT_EQ(onOne.exitStatus, onAll.exitStatus) << what;
    EXPECT_TRUE(onAll.output == onOne.output) << what;
    EXPECT_EQ(onAll.errors, onOne.errors) << what;
    EXPECT_EQ(namesIn(all.path()), namesIn(one.path())) << what;
    for (const std::string& name : namesIn(all.path())) {
      std::string mine = readFile(all.file(name));
      std::string theirs = readFile(one.file(name));
      if (name == "logsan.log") {
        mine = maskedRunLog(mine);
        theirs = maskedRunLog(theirs);
      }
      EXPECT_TRUE(mine == theirs) << what << ": " << name;
    }
    // The log after the one that was skipped was checked all the same.
    if (arguments.empty()) {
      EXPECT_NE(onAll.output.find(cp850("\r\nlong.orv übergangen (Zeile länger als 32.766 Bytes, "
                                        "Zeilenenden LF statt CR LF?).\r\n")),
                std::string::npos);
      EXPECT_EQ(readFile(all.file("m.orv")), crlfLines({kStampA + " a", kStampC + " c"}));
      EXPECT_NE(readFile(all.file("logsan.log")).find("10 Dateien verarbeitet.\r\nEnd "),
                std::string::npos);
    } else {
      EXPECT_NE(onAll.output.find("{\"type\":\"log\",\"file\":\"m.orv\",\"lines\":2,"
                                  "\"regressions\":1}\n"),
                std::string::npos);
    }
  }
}

TEST_F(CheckRun, LogThatCannotBeReadIsSkippedAndTheRunGoesOn) {
  // A line too long for a line, after a regression: what was found before
  // stays shown and recorded, and the log stays as it is.
  const std::string bad = crlfLines({kStampB, kStampA, std::string(40000, 'x'), kStampA});
  writeFile(log("A.ORV"), bad);
  writeFile(log("B.ORV"), crlfLines({kStampB, kStampA}));
  writeFile(log("Z.ORV"), crlfLines({kStampB, kStampA}));
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble) << result.output;
  const std::string why = "Zeile länger als 32.766 Bytes, Zeilenenden LF statt CR LF?";
  EXPECT_TRUE(result.output.starts_with(consoleHead(3) + "A.ORV \r\n" + kStampA + " < " + kStampB +
                                        "\r\n" + cp850("\r\nA.ORV übergangen (" + why + ").\r\n") +
                                        "B.ORV \r\n" + kStampA + " < " + kStampB + "\r\n"))
      << result.output;
  EXPECT_EQ(result.errors, ownText("logsan: A.ORV: " + why + "\n"));
  EXPECT_EQ(readFile(log("A.ORV")), bad);
  EXPECT_EQ(readFile(log("B.ORV")), crlfLines({kStampA, kStampB}));
  std::string errors = readFile(log("logsan.err"));
  EXPECT_EQ(errors.find("Datei: A.ORV\r\nZeile 2 "), 0u) << errors;
  EXPECT_NE(errors.find("Datei: B.ORV\r\nZeile 2 "), std::string::npos) << errors;
  EXPECT_NE(readFile(log("logsan.log")).find("3 Dateien verarbeitet.\r\nEnd "), std::string::npos);

  // A log that the user may not read.
  if (!testing_support::runningAsRoot() || !fs::exists(kSetpriv))
    GTEST_SKIP() << "a run as another user needs root and " << kSetpriv;
  // The files of the first run are root's.
  for (const std::string& name : namesIn(logs.path()))
    if (!name.ends_with(".ORV"))
      fs::remove(log(name));
  writeFile(log("B.ORV"), crlfLines({kStampB, kStampA}));
  ASSERT_EQ(::chown(logs.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(log("B.ORV").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(log("A.ORV").c_str(), 0600), 0);
  auto refused = runAsStranger({});
  EXPECT_EQ(refused.exitStatus, logsan_test::kStatusTrouble) << refused.output;
  EXPECT_NE(refused.output.find(cp850("\r\nA.ORV übergangen (Zugriff verweigert).\r\nB.ORV \r\n")),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(refused.errors, ownText("logsan: A.ORV: Zugriff verweigert\n"));
  EXPECT_EQ(readFile(log("B.ORV")), crlfLines({kStampA, kStampB}));
}

TEST_F(CheckRun, FailureOfNoKnownKindIsNamedByTheSystemsCode) {
  // The open of a log fails with an errno that no kind stands for: one
  // that the C library names (the handle of a network file system gone
  // stale), and one that it has no name for.
  const std::pair<int, std::string> cases[] = {
      {ESTALE, "ESTALE, " + std::to_string(ESTALE)},
      {4000, "4000"},
  };
  writeFile(log("A.ORV"), crlfLines({kStampA, kStampB}));
  writeFile(log("Z.ORV"), crlfLines({kStampA}));
  for (const auto& [error, code] : cases) {
    testing_support::RunOptions options;
    options.arguments = {"--check"};
    options.environment["LD_PRELOAD"] = testing_support::preloading("injected_fault");
    options.environment["INJECTED_FAULT"] = "open:" + std::to_string(error);
    options.environment["INJECTED_NAME"] = "A.ORV";
    options.environment["INJECTED_AFTER"] = log("A.ORV");
    auto result = runLogsan(options);
    const std::string why = "Unbekannter Fehler (" + code + ")";
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble) << code << result.output;
    EXPECT_NE(result.output.find(cp850("A.ORV übergangen (" + why + ").\r\n")), std::string::npos)
        << code << result.output;
    EXPECT_EQ(result.errors, ownText("logsan: A.ORV: " + why + "\n")) << code;
  }
}

TEST_F(CheckRun, CheckListsTheFolderItselfNeedsOnlyReadAccessAndWritesNothing) {
  writeFile(log("A.ORV"), crlfLines({kStampB, kStampA}));
  writeFile(log("b.orv"), crlfLines({kStampA, kStampB}));
  writeFile(log("c.Orv"), crlfLines({kStampB, kStampA}));
  // What the listing leaves out: a link, a hidden name, a folder, a name
  // with a control byte, another ending.
  fs::create_symlink("A.ORV", log("a-link.orv"));
  writeFile(log(".hidden.orv"), crlfLines({kStampB, kStampA}));
  fs::create_directory(log("dir.orv"));
  writeFile(log("bell\x07.orv"), crlfLines({kStampB, kStampA}));
  writeFile(log("A.ORV.bak"), crlfLines({kStampB, kStampA}));
  const std::vector<std::string> before = namesIn(logs.path());
  const std::string shown =
      consoleHead(3) + "A.ORV \r\n" + kStampA + " < " + kStampB + "\r\nb.orv \r\n";

  testing_support::RunOptions options;
  options.arguments = {"--check"};
  auto result = runLogsan(options);
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed);
  EXPECT_EQ(result.output, shown);
  EXPECT_EQ(namesIn(logs.path()), before);

  if (!testing_support::runningAsRoot() || !fs::exists(kSetpriv))
    GTEST_SKIP() << "a run as another user needs root and " << kSetpriv;
  // A user who may only read the folder and its logs.
  fs::permissions(logs.path(), fs::perms(0755), fs::perm_options::replace);
  auto reader = runAsStranger({"--check"});
  EXPECT_EQ(reader.exitStatus, logsan_test::kStatusRegressed) << reader.errors;
  EXPECT_EQ(reader.output, shown);
  EXPECT_EQ(reader.errors, "");
  EXPECT_EQ(namesIn(logs.path()), before);
}

TEST_F(CheckRun, BreakWhileLogsAreCheckedAheadEndsTheRun) {
  // The logs after the first have many regressions each: while the first
  // is sorted, the threads check them ahead until their findings fill what
  // they may hold. The break that comes with the end of the sort ends the
  // run before anything of them is shown.
  writeFile(log("A.ORV"), crlfLines({kStampB, kStampA}));
  std::string many;
  for (int i = 0; many.size() < (std::size_t{2} << 20); ++i)
    many += crlfLines({kStampB + " b " + std::to_string(i), kStampA + " a"});
  for (int i = 0; i < 20; ++i)
    writeFile(log("B" + std::to_string(100 + i) + ".ORV"), many);
  writeFile(log("Z.ORV"), crlfLines({kStampB, kStampA}));
  testing_support::RunOptions options;
  options.directory = logs.path();
  options.environment["COMSPEC"] =
      installInterpreter("\"$doscmd\" \"$@\"; status=$?\ncase \"$line\" in seqlin.exe*) kill -TERM "
                         "$PPID;; esac\nexit $status");
  auto logsan = testing_support::start(tools.file("logsan"), options);
  auto status = logsan->waitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "logsan does not end";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  std::string output = readFile(log(".stdout"));
  EXPECT_TRUE(output.ends_with("*Unterbrochen*")) << output;
  EXPECT_EQ(output.find("B100.ORV"), std::string::npos);
  EXPECT_EQ(readFile(log("A.ORV")), crlfLines({kStampB, kStampA}));
  EXPECT_EQ(readFile(log("B100.ORV")), many);
}

TEST_F(CheckRun, JsonLinesHaveStandardOutputToThemselves) {
  // A clean log, one that goes backwards, and the kept original of an
  // earlier repair: with -q the clean log and the last have no object; a
  // second run in the folder, which ends before any check, writes nothing
  // on standard output and says why on standard error.
  writeFile(log("A.ORV"), crlfLines({kStampA, kStampB}));
  writeFile(log("B.ORV"), crlfLines({kStampB, kStampA}));
  writeFile(log("B.ORV.original-abc123"), crlfLines({kStampA}));
  writeFile(log("Z.ORV"), crlfLines({kStampB, kStampA}));
  testing_support::RunOptions options;
  options.arguments = {"--check", "--json", "-q"};
  auto quiet = runLogsan(options);
  EXPECT_EQ(quiet.exitStatus, logsan_test::kStatusTrouble);
  EXPECT_EQ(quiet.output,
            "{\"type\":\"original\",\"file\":\"B.ORV\",\"kept\":"
            "\"B.ORV.original-abc123\"}\n"
            "{\"type\":\"regression\",\"file\":\"B.ORV\",\"line\":2,\"stamp\":\"" +
                kStampA + "\",\"previous\":\"" + kStampB +
                "\"}\n"
                "{\"type\":\"log\",\"file\":\"B.ORV\",\"lines\":2,\"regressions\":1}\n");
  EXPECT_EQ(quiet.errors, "");

  fs::remove(log("B.ORV.original-abc123"));
  host::Result<host::FileHandle> lock = host::lockDirectory(logs.path());
  ASSERT_TRUE(lock);
  options.arguments = {"--check", "--json"};
  auto second = runLogsan(options);
  EXPECT_EQ(second.exitStatus, logsan_test::kStatusTrouble);
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(second.errors, ownText("logsan läuft in diesem Ordner bereits.\n"));
}

TEST_F(CheckRun, JsonLinesSayWhatTheCheckFound) {
  // A stamp with a control byte, a quote, a backslash and the letter ä in
  // code page 850 and in UTF-8; a clean log; a name the rules refuse; a log
  // whose lines end in LF alone; a name in code page 850; the last log.
  writeFile(log("A.ORV"),
            crlfLines({kStampB + " b", kStampA + " a", "\x01\"\\\x84\xC3\xA4 end of stamp"}));
  writeFile(log("B.ORV"), crlfLines({kStampA, kStampB}));
  writeFile(log("C;x.orv"), crlfLines({kStampB, kStampA}));
  writeFile(log("D.ORV"), kStampB + "\n" + kStampA + "\n");
  writeFile(log("\x81.orv"), crlfLines({kStampB, kStampC}));
  writeFile(log("\xE1.orv"), crlfLines({kStampB, kStampA}));
  testing_support::RunOptions options;
  options.arguments = {"--check", "--json"};
  auto result = runLogsan(options);
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble);
  EXPECT_EQ(result.output,
            "{\"type\":\"regression\",\"file\":\"A.ORV\",\"line\":2,\"stamp\":\"" + kStampA +
                "\",\"previous\":\"" + kStampB + "\"}\n" +
                "{\"type\":\"regression\",\"file\":\"A.ORV\",\"line\":3,\"stamp\":"
                "\"\\u0001\\\"\\\\\xC3\xA4\xC3\xA4 end of stamp\",\"previous\":\"" +
                kStampA + "\"}\n" +
                "{\"type\":\"log\",\"file\":\"A.ORV\",\"lines\":3,\"regressions\":2}\n"
                "{\"type\":\"log\",\"file\":\"B.ORV\",\"lines\":2,\"regressions\":0}\n"
                "{\"type\":\"log\",\"file\":\"C;x.orv\",\"skipped\":\"unzul\xC3\xA4ssiger "
                "Dateiname\"}\n"
                "{\"type\":\"log\",\"file\":\"D.ORV\",\"lines\":1,\"regressions\":0,"
                "\"lfOnly\":true}\n"
                "{\"type\":\"log\",\"file\":\"\xC3\xBC.orv\",\"lines\":2,\"regressions\":0}\n"
                "{\"type\":\"log\",\"file\":\"\xC3\x9F.orv\",\"last\":true}\n");
  EXPECT_EQ(result.errors, ownText("logsan: D.ORV: Zeilenenden LF statt CR LF, als eine Zeile "
                                   "gelesen\n"));
  EXPECT_FALSE(fileExists(log("logsan.err")));
}

} // namespace
