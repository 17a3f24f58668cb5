// logsan as a script or a cron job sees it: the exit status says what the
// run found, a quiet run shows one line per log that needed something and
// nothing at all when every log is clean, and the programs' texts reach a
// pipe in the locale's character set with LF line ends.

#include "tests/logsan/logsan_fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::latin1;
using testing_support::ownText;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::kStampA;
using logsan_test::kStampB;
using logsan_test::kStatusClean;
using logsan_test::kStatusRegressed;
using logsan_test::kStatusTrouble;
using logsan_test::refusal;

// A log whose lines end in LF alone, and a name that no command can hold.
const std::string kLineFeedLog = kStampB + " b\n" + kStampA + " a\n";
// It sorts between A.ORV and Z.ORV.
const std::string kOddName = "M;x.orv";

class Unattended : public logsan_test::RepairFolder {
public:
  testing_support::RunResult runWithArguments(std::vector<std::string> arguments) {
    testing_support::RunOptions options;
    options.arguments = std::move(arguments);
    return runLogsan(options);
  }
  // A sorter that writes nothing: every repair is refused.
  void breakTheSorter() { installStandIn("seqlin", "exit 0"); }
  // The run log without its dates and times.
  std::string runLog() const {
    static const std::regex kTime("\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d");
    return std::regex_replace(readFile(log("logsan.log")), kTime, "TIME");
  }
};

TEST_F(Unattended, StatusSaysWhatTheRunFound) {
  struct Case {
    const char* name;
    std::function<void(Unattended&)> arrange;
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {"every log repaired", [](Unattended&) {}, {}, kStatusClean},
      {"nothing goes backwards",
       [](Unattended& u) { writeFile(u.log("A.ORV"), u.repaired); },
       {"--check"},
       kStatusClean},
      {"a log goes backwards", [](Unattended&) {}, {"--check"}, kStatusRegressed},
      {"a repair refused", [](Unattended& u) { u.breakTheSorter(); }, {}, kStatusRegressed},
      {"a name skipped",
       [](Unattended& u) { writeFile(u.log(kOddName), u.original); },
       {},
       kStatusTrouble},
      {"a log in LF lines",
       [](Unattended& u) { writeFile(u.log("B.ORV"), kLineFeedLog); },
       {},
       kStatusTrouble},
      // What could not be checked wins over what goes backwards.
      {"goes backwards, and a name skipped",
       [](Unattended& u) { writeFile(u.log(kOddName), u.original); },
       {"--check"},
       kStatusTrouble},
      {"a repair refused, and a log in LF lines",
       [](Unattended& u) {
         u.breakTheSorter();
         writeFile(u.log("B.ORV"), kLineFeedLog);
       },
       {},
       kStatusTrouble},
      {"a fatal report",
       [](Unattended& u) { fs::create_directory(u.log("logsan.log")); },
       {},
       kStatusTrouble},
      {"a missing folder", [](Unattended&) {}, {"no-such-folder"}, kStatusTrouble},
      {"a usage error", [](Unattended&) {}, {"--json"}, kStatusTrouble},
  };
  for (const Case& c : cases) {
    for (const char* name : {"A.ORV", "B.ORV", kOddName.c_str(), "logsan.err", "logsan.log"})
      fs::remove(log(name));
    writeFile(log("A.ORV"), original);
    installTool("seqlin");
    c.arrange(*this);
    auto result = runWithArguments(c.arguments);
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\n" << result.output << result.errors;
  }
}

TEST_F(Unattended, QuietRunShowsOneLinePerLogThatNeededSomething) {
  struct Case {
    const char* name;
    std::function<void(Unattended&)> arrange;
    std::vector<std::string> arguments;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"every log clean",
       [](Unattended& u) { writeFile(u.log("A.ORV"), u.repaired); },
       {},
       "",
       kStatusClean},
      {"clean, only looked at",
       [](Unattended& u) { writeFile(u.log("A.ORV"), u.repaired); },
       {"--check"},
       "",
       kStatusClean},
      {"a repair",
       [](Unattended&) {},
       {},
       "A.ORV repariert: 5 Zeile(n), 2 doppelte entfernt.\r\n",
       kStatusClean},
      {"a refusal",
       [](Unattended& u) { u.breakTheSorter(); },
       {},
       refusal("A.ORV", "Sortierung unvollständig"),
       kStatusRegressed},
      {"a log that goes backwards",
       [](Unattended&) {},
       {"--check"},
       cp850("A.ORV geht zurück: 2 Zeile(n) im Datum kleiner als der Vorgänger.\r\n"),
       kStatusRegressed},
      {"a name skipped",
       [](Unattended& u) { writeFile(u.log(kOddName), u.repaired); },
       {},
       "A.ORV repariert: 5 Zeile(n), 2 doppelte entfernt.\r\n" + kOddName +
           cp850(" übergangen (unzulässiger Dateiname).\r\n"),
       kStatusTrouble},
  };
  for (const Case& c : cases) {
    for (const char* name : {"logsan.err", "logsan.log", kOddName.c_str()})
      fs::remove(log(name));
    writeFile(log("A.ORV"), original);
    installTool("seqlin");
    c.arrange(*this);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("-q");
    auto result = runWithArguments(arguments);
    EXPECT_EQ(result.exitStatus, c.status) << c.name;
    // No banner, no names, no marks, no statistics, no copy message.
    EXPECT_EQ(result.output, c.output) << c.name;
    EXPECT_EQ(result.errors, "") << c.name;
  }
}

TEST_F(Unattended, QuietRunWritesTheFilesOfAFullRun) {
  auto full = runLogsan();
  ASSERT_EQ(full.exitStatus, kStatusClean) << full.output;
  const std::string fullLog = runLog();
  const std::string fullReport = readFile(log("logsan.err"));
  for (const char* name : {"logsan.err", "logsan.log", "logsan.tmp"})
    fs::remove(log(name));
  writeFile(log("A.ORV"), original);

  auto quiet = runWithArguments({"--quiet"});
  EXPECT_EQ(quiet.exitStatus, kStatusClean);
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  EXPECT_EQ(readFile(log("logsan.err")), fullReport);
  EXPECT_EQ(runLog(), fullLog);
  EXPECT_EQ(readFile(log("logsan.tmp")), crlfLines({"A.ORV", "Z.ORV"}));
}

TEST_F(Unattended, QuietRunKeepsItsFatalReport) {
  fs::create_directory(log("logsan.log"));
  auto result = runWithArguments({"-q"});
  EXPECT_EQ(result.exitStatus, kStatusTrouble);
  EXPECT_TRUE(
      std::regex_match(result.output, std::regex("\r\nPfad-/Datei-Zugriffsfehler in Zeile Keine "
                                                 "Zeilennummer in Modul LOGSAN   an Adresse "
                                                 "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << result.output;
  EXPECT_TRUE(result.errors.starts_with("logsan: ")) << result.errors;
  EXPECT_EQ(readFile(log("A.ORV")), original);
}

// Locales made for the test in a folder of its own, so that it needs none
// of the machine's; a locale that cannot be made is judged by its name,
// as a locale that is not installed always is.
class OwnTextsThroughAPipe : public Unattended {
public:
  static void SetUpTestSuite() {
    locales_ = new testing_support::ScopedTempDir;
    for (const char* locale : {"de_DE.UTF-8", "en_US.UTF-8", "de_DE.ISO-8859-1", "de_DE"}) {
      std::string name(locale);
      std::size_t dot = name.find('.');
      std::string source = name.substr(0, dot);
      std::string charset = dot == std::string::npos ? "ISO-8859-1" : name.substr(dot + 1);
      testing_support::RunOptions options;
      options.arguments = {"-i", source, "-f", charset, locales_->file(name)};
      options.stdoutFile = "/dev/null";
      options.stderrFile = "/dev/null";
      made_[name] = fs::exists("/usr/bin/localedef") &&
                    testing_support::run("/usr/bin/localedef", options).exitStatus <= 1 &&
                    fs::exists(locales_->file(name));
    }
  }
  static void TearDownTestSuite() {
    delete locales_;
    locales_ = nullptr;
  }

  // `command` (with "$0" for the program) through a pipe into cat, under
  // `locale`; what cat and the program wrote.
  testing_support::RunResult piped(const std::string& program, const std::string& command,
                                   const std::string& locale) {
    testing_support::RunOptions options;
    options.directory = logs.path();
    options.arguments = {"-c", command + " | cat", tools.file(program)};
    options.environment = {
        {"LC_ALL", locale}, {"LOCPATH", locales_->path()}, {"COMSPEC", std::nullopt}};
    return testing_support::run("/bin/sh", options);
  }

  static testing_support::ScopedTempDir* locales_;
  static std::map<std::string, bool> made_;
};

testing_support::ScopedTempDir* OwnTextsThroughAPipe::locales_ = nullptr;
std::map<std::string, bool> OwnTextsThroughAPipe::made_;

TEST_F(OwnTextsThroughAPipe, FollowTheLocalesCharacterSetWithLineFeeds) {
  struct Text {
    const char* program;
    const char* command;
    bool onStandardError;
    std::string expected; // the start of it, in UTF-8 with LF
  };
  const Text texts[] = {
      {"logsan", "\"$0\" --help", false,
       "Aufruf: logsan [--check] [-q] [--json] [--utf8] [ORDNER]\n"
       "        logsan --help | --version\n"
       "Prüft die Zeitstempel"},
      {"logsan", "\"$0\" --quiet --nonsense", true,
       "logsan: Unbekannte Option: --nonsense\nAufruf: logsan"},
      {"logsan", "\"$0\" no-such-folder", true, "logsan: no-such-folder: Pfad nicht gefunden\n"},
      {"linedrop", "\"$0\" --help", false, "Aufruf: linedrop DATEI\n"},
      {"seqlin", "\"$0\" -m 0", true, "seqlin: Ungültige Speichergröße: 0\nAufruf: seqlin"},
      {"doscmd", "\"$0\" /X", true, "Ungültiger Schalter - /X\nAufruf: doscmd"},
  };
  struct Locale {
    std::string name;
    bool utf8;
  };
  std::vector<Locale> locales = {{"C.UTF-8", true},     {"C", true},
                                 {"POSIX", true},       {"de_DE.UTF-8", true},
                                 {"en_US.UTF-8", true}, {"de_DE.ISO-8859-1", false}};
  // A locale whose name does not say its character set tells it only once
  // it is installed.
  if (made_["de_DE"])
    locales.push_back({"de_DE", false});
  for (const Locale& locale : locales) {
    for (const Text& t : texts) {
      auto result = piped(t.program, t.command, locale.name);
      const std::string& text = t.onStandardError ? result.errors : result.output;
      std::string expected = locale.utf8 ? t.expected : latin1(t.expected);
      EXPECT_TRUE(text.starts_with(expected))
          << locale.name << ", " << t.program << " " << t.command << ": " << text;
      EXPECT_EQ(text.find('\r'), std::string::npos) << locale.name << ", " << t.command;
    }
  }
}

TEST_F(OwnTextsThroughAPipe, Utf8RunGivesTheConsoleOfARunInTheLocalesForm) {
  // A name that is skipped shows letters of the code page.
  writeFile(log(kOddName), original);
  auto plain = runLogsan();
  ASSERT_EQ(plain.exitStatus, kStatusTrouble) << plain.output;
  // The run's console with what its commands wrote: the banner and
  // statistics of linedrop, the interpreter's copy line.
  ASSERT_NE(plain.output.find("Bytes ausgegeben:"), std::string::npos) << plain.output;
  ASSERT_NE(plain.output.find("1 Datei(en) kopiert.\r\n"), std::string::npos) << plain.output;
  std::string expected;
  for (std::size_t i = 0; i < plain.output.size(); ++i) {
    if (plain.output.compare(i, 2, "\r\n") != 0)
      expected += plain.output[i];
  }
  const std::pair<std::string, std::string> shown[] = {
      {cp850(" übergangen (unzulässiger Dateiname)."), " übergangen (unzulässiger Dateiname)."}};
  for (const auto& [codePage, utf8] : shown) {
    std::size_t at = expected.find(codePage);
    ASSERT_NE(at, std::string::npos) << expected;
    expected.replace(at, codePage.size(), utf8);
  }
  for (const char* name : {"logsan.err", "logsan.log", "logsan.tmp"})
    fs::remove(log(name));
  writeFile(log("A.ORV"), original);

  auto run = piped("logsan", "\"$0\" --utf8", "C.UTF-8");
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  // The files keep their CR LF.
  EXPECT_NE(readFile(log("logsan.tmp")).find("A.ORV\r\n"), std::string::npos);
}

} // namespace
