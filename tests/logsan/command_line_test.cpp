// logsan's command line: none is the run it has always made; --help and
// --version change nothing; --check looks without repairing or writing; a
// folder is worked in as if logsan had started there; anything else is a
// usage error that does nothing. Fatal reports say their cause on standard
// error.

#include "tests/logsan/logsan_fixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

using logsan_test::kStatusClean;

namespace fs = std::filesystem;

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::fileExists;
using testing_support::ownText;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::kStampA;
using logsan_test::kStampB;
using logsan_test::kStampC;
using logsan_test::kStatusRegressed;
using logsan_test::kStatusTrouble;

class CommandLine : public logsan_test::RepairFolder {
public:
  testing_support::RunResult runWithArguments(std::vector<std::string> arguments) {
    testing_support::RunOptions options;
    options.arguments = std::move(arguments);
    return runLogsan(options);
  }
  // The names in the log folder.
  std::vector<std::string> entries() const { return testing_support::namesIn(logs.path()); }
};

TEST_F(CommandLine, OwnOptionsAndUsageErrorsChangeNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output; // the start of it
    std::string errors;
  };
  const std::string usage = ownText("Aufruf: logsan [--check] [-q] [--json] [--utf8] [ORDNER]\n"
                                    "        logsan --help | --version\n");
  const Case cases[] = {
      {{"--help"}, kStatusClean, usage, ""},
      {{"-h"}, kStatusClean, usage, ""},
      {{"--version"}, kStatusClean, ownText("logsan 1.0\n(C) Das logsan-Projekt\n"), ""},
      {{"--dry-run"},
       kStatusTrouble,
       "",
       ownText("logsan: Unbekannte Option: --dry-run\n") + usage},
      {{"a", "b"}, kStatusTrouble, "", ownText("logsan: Zu viele Argumente: b\n") + usage},
      {{"--json"}, kStatusTrouble, "", ownText("logsan: --json nur mit --check\n") + usage},
  };
  for (const Case& c : cases) {
    auto result = runWithArguments(c.arguments);
    EXPECT_EQ(result.exitStatus, c.status) << c.arguments.front();
    EXPECT_TRUE(result.output.starts_with(c.output)) << c.arguments.front() << result.output;
    EXPECT_EQ(result.errors, c.errors) << c.arguments.front();
    EXPECT_EQ(entries(), (std::vector<std::string>{"A.ORV", "Z.ORV"})) << c.arguments.front();
    EXPECT_EQ(readFile(log("A.ORV")), original);
  }
}

TEST_F(CommandLine, CheckReportsAndWritesNothing) {
  for (const char* option : {"--check", "-c"}) {
    auto result = runWithArguments({option});
    EXPECT_EQ(result.exitStatus, kStatusRegressed) << option;
    EXPECT_EQ(readFile(log("A.ORV")), original) << option;
    EXPECT_EQ(result.output, logsan_test::consoleHead(2) + "A.ORV \r\n" + kStampA + " < " +
                                 kStampB + "\r\n\r\n" + kStampA + " < " + kStampC + "\r\n\r\n")
        << option;
    EXPECT_EQ(entries(), (std::vector<std::string>{"A.ORV", "Z.ORV"})) << option;
  }
  // Nothing goes backwards: status 0.
  writeFile(log("A.ORV"), repaired);
  EXPECT_EQ(runWithArguments({"--check"}).exitStatus, logsan_test::kStatusClean);
  EXPECT_EQ(entries(), (std::vector<std::string>{"A.ORV", "Z.ORV"}));
}

TEST_F(CommandLine, FolderIsWorkedInAsIfStartedThere) {
  testing_support::ScopedTempDir home;
  testing_support::RunOptions options;
  options.directory = home.path();
  options.stdoutFile = home.file(".out");
  options.arguments = {logs.path()};
  options.environment["COMSPEC"] = std::nullopt;
  auto result = testing_support::run(tools.file("logsan"), options);
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  EXPECT_TRUE(fileExists(log("logsan.log")));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".out"});

  options.arguments = {home.file("no-such-folder")};
  auto missing = testing_support::run(tools.file("logsan"), options);
  EXPECT_EQ(missing.exitStatus, kStatusTrouble);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors,
            ownText("logsan: " + home.file("no-such-folder") + ": Pfad nicht gefunden\n"));
}

TEST_F(CommandLine, FatalReportSaysItsCauseOnStandardError) {
  // A log with LF line ends reads as one line: no stamp can go backwards in
  // it, and the run says why.
  writeFile(log("A.ORV"), kStampB + " b\n" + kStampA + " a\n");
  auto lineFeeds = runLogsan();
  EXPECT_EQ(lineFeeds.exitStatus, kStatusTrouble);
  EXPECT_EQ(lineFeeds.errors,
            ownText("logsan: A.ORV: Zeilenenden LF statt CR LF, als eine Zeile gelesen\n"));
  EXPECT_EQ(readFile(log("A.ORV")), kStampB + " b\n" + kStampA + " a\n");
  // A log with CR LF line ends and an LF inside a line is none of these.
  writeFile(log("A.ORV"), kStampA + " a\nb\r\n" + kStampB + " b\n\r\n");
  EXPECT_EQ(runLogsan().errors, "");

  testing_support::RunOptions missing;
  missing.environment["COMSPEC"] = tools.file("nothing-here");
  EXPECT_EQ(runLogsan(missing).errors,
            ownText("logsan: " + tools.file("nothing-here") + ": Datei nicht gefunden\n"));

  const std::string setpriv = "/usr/bin/setpriv";
  if (!testing_support::runningAsRoot() || !fs::exists(setpriv))
    GTEST_SKIP() << "running as another user needs root and setpriv";
  // A folder that the user may read but not write, without the files of
  // the runs before.
  writeFile(log("A.ORV"), original);
  for (const char* name : {"logsan.tmp", "logsan.log", "logsan.err"})
    fs::remove(log(name));
  fs::permissions(logs.path(), fs::perms(0755), fs::perm_options::replace);
  fs::permissions(tools.path(), fs::perms(0755), fs::perm_options::replace);
  testing_support::RunOptions stranger;
  stranger.directory = logs.path();
  stranger.stdoutFile = tools.file("stdout.txt");
  stranger.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", tools.file("logsan")};
  stranger.environment["COMSPEC"] = std::nullopt;
  auto refused = testing_support::run(setpriv, stranger);
  EXPECT_EQ(refused.exitStatus, kStatusTrouble);
  EXPECT_TRUE(refused.errors.ends_with(
      ownText("logsan: logsan.tmp: der Ordner nimmt keine neue Datei an\n")))
      << refused.errors;
  EXPECT_EQ(readFile(log("A.ORV")), original);
}

} // namespace
