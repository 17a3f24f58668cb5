// logsan on Windows with cmd.exe as its interpreter, and with a stand-in
// for it that plays the faults of the copy back: the copy's own result
// stands or gives way to the original, another program's file at the
// name stays and the original goes beside it, a backup that a run ended
// by force left goes back at the next run, and one that a run ended by a
// report left goes back before it ends. A log that another program holds
// open is not repaired, and a name at the backup's that is no backup is
// left alone. Besides: the listing skips what is no .orv file and what
// code page 850 cannot write, names in the files and on the console in
// code page 850, one run per folder, /? as --help, and seqlin's run files
// in the host's temporary folder.

#include "common/host/file.h"
#include "common/host/process.h"
#include "common/work_files.h"

#include "tests/logsan/logsan_fixture.h"
#include "tests/support/test_support.h"
#include "tests/windows/access_list.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;
using logsan_test::kStatusClean;
using logsan_test::kStatusRegressed;
using logsan_test::kStatusTrouble;
using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

const std::string kOriginal =
    crlfLines({"2026-03-01 10:00:01 b", "2026-03-01 10:00:00 a", "2026-03-01 10:00:01 b",
               "2026-03-01 10:00:02 c", "2026-03-01 10:00:00 a"});
const std::string kRepaired =
    crlfLines({"2026-03-01 10:00:00 a", "2026-03-01 10:00:01 b", "2026-03-01 10:00:02 c"});
const std::string kLast = crlfLines({"2026-03-02 08:00:00 z"});

std::string refusal(std::string_view reason) {
  return cp850("A.ORV nicht repariert (" + std::string(reason) +
               "), die Datei bleibt unverändert.\r\n");
}

// The name that the log at `path` moves aside to during the copy: its own
// identity in 16 hexadecimal digits after the mark.
std::string backupName(const std::string& path) {
  host::Result<host::FileId> id = host::identityAt(path);
  EXPECT_TRUE(id);
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(id ? id->number : 0));
  return std::string(fs::path(path).filename().string()) + ".logsan-bak-" + digits;
}

// The file at `path` held open by this process as another program would,
// with the access and the sharing given, for as long as this object lives.
class HeldByAnother {
public:
  HeldByAnother(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << ::GetLastError();
  }
  ~HeldByAnother() { ::CloseHandle(handle_); }
  HeldByAnother(const HeldByAnother&) = delete;
  HeldByAnother& operator=(const HeldByAnother&) = delete;

private:
  HANDLE handle_;
};

// The named events at which the stand-in interpreter and the test meet in
// a run: made by the test before the run, and set when the test is done
// with them, so that nothing of the run waits for a test that is gone.
class StandInEvents {
public:
  // Events whose names begin with `prefix`, which no other run uses.
  explicit StandInEvents(std::string prefix) : prefix_(std::move(prefix)) {}
  ~StandInEvents() {
    for (const auto& [name, event] : events_) {
      ::SetEvent(event);
      ::CloseHandle(event);
    }
  }
  StandInEvents(const StandInEvents&) = delete;
  StandInEvents& operator=(const StandInEvents&) = delete;

  // What the stand-in puts before the name of each event.
  const std::string& prefix() const { return prefix_; }
  // Makes the events of a run that meets the test at them.
  void make(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, (prefix_ + name).c_str());
      ASSERT_NE(event, nullptr) << name << ": " << ::GetLastError();
      bool another = ::GetLastError() == ERROR_ALREADY_EXISTS;
      events_[name] = event;
      ASSERT_FALSE(another) << prefix_ << name << " is another run's event";
    }
  }
  // Lets the run go on at `name`.
  void set(const std::string& name) { ::SetEvent(events_.at(name)); }
  // Waits until the run is at `name`; false when it did not get there by
  // the deadline.
  bool waitFor(const std::string& name, std::chrono::milliseconds timeout) {
    return ::WaitForSingleObject(events_.at(name), static_cast<DWORD>(timeout.count())) ==
           WAIT_OBJECT_0;
  }

private:
  std::string prefix_;
  std::map<std::string, HANDLE> events_;
};

class WindowsRun : public ::testing::Test {
protected:
  void SetUp() override { freshFolder(); }
  // The log folder with A.ORV, which a repair changes, and Z.ORV, which
  // sorts last, and nothing else.
  void freshFolder() {
    for (const fs::directory_entry& entry : fs::directory_iterator(logs.path()))
      fs::remove_all(entry.path());
    writeFile(log("A.ORV"), kOriginal);
    writeFile(log("Z.ORV"), kLast);
  }
  std::string log(std::string_view name) const { return logs.file(name); }

  // A run with the stand-in playing `part`, or with cmd.exe itself.
  testing_support::RunOptions options(std::optional<std::string> part = std::nullopt) {
    testing_support::RunOptions run;
    run.directory = logs.path();
    run.stdoutFile = scratch.file("stdout");
    run.stderrFile = scratch.file("stderr");
    run.environment["PATH"] = testing_support::searchPathWith(
        fs::path(testing_support::programPath("logsan")).parent_path().string());
    if (part) {
      run.environment["COMSPEC"] = testing_support::programPath("stand_in_interpreter");
      run.environment["LOGSAN_STAND_IN"] = *part;
      run.environment["LOGSAN_STAND_IN_EVENTS"] = events.prefix();
    }
    return run;
  }
  testing_support::RunResult runLogsan(std::optional<std::string> part = std::nullopt) {
    return testing_support::run(testing_support::programPath("logsan"), options(std::move(part)));
  }

  // The names in the log folder that a run does not always leave: no
  // backup, no hidden file, only what a case names.
  std::vector<std::string> unusualNames() const {
    static const std::vector<std::string> kUsual = {"A.ORV",        "Z.ORV",       "logsan.tmp",
                                                    "logsan.log",   "logsan.err",  "seqlin.out",
                                                    "LINEDROP.inp", "LINEDROP.out"};
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(logs.path())) {
      std::string name = entry.path().filename().string();
      if (std::find(kUsual.begin(), kUsual.end(), name) == kUsual.end())
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The one file whose name starts with `prefix`, or an empty name.
  std::string fileStartingWith(std::string_view prefix) const {
    for (const std::string& name : unusualNames())
      if (name.starts_with(prefix))
        return name;
    return {};
  }

  testing_support::ScopedTempDir logs;
  testing_support::ScopedTempDir scratch;
  // Named as the log folder, whose name is the test's own.
  StandInEvents events{fs::path(logs.path()).filename().string() + "-"};
};

TEST_F(WindowsRun, CopyBack) {
  struct Case {
    const char* name;
    std::optional<std::string> part;
    int status;
    std::string log;     // A.ORV after the run
    std::string console; // a line the console must show, or none
    bool keptBeside;     // the original in A.ORV.original-XXXXXX
  };
  const Case cases[] = {
      {"good copy", std::nullopt, kStatusClean, kRepaired, "", false},
      {"the copy's result is wrong", "alter-source", kStatusRegressed, kOriginal,
       refusal("Kopie fehlerhaft"), false},
      {"the copy fails", "fail", kStatusRegressed, kOriginal, refusal("Kopie fehlgeschlagen"),
       false},
      // A copy cut short is the copy's own result, whatever its interpreter
      // says: the original goes back over it.
      {"the copy writes half", "copy-half", kStatusRegressed, kOriginal,
       refusal("Kopie fehlgeschlagen"), false},
      {"the copy writes nothing", "copy-nothing", kStatusRegressed, kOriginal,
       refusal("Kopie fehlgeschlagen"), false},
      {"another program's file takes the name", "other-file", kStatusRegressed, "other\r\n",
       "A.ORV nicht repariert (Name von einer anderen Datei belegt), die Zeilen stehen in "
       "A.ORV.original-",
       true},
      {"a writer appends to the copy's result", "append-after-copy", kStatusClean,
       kRepaired + "2026-03-03 00:00:00 w\r\n", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    testing_support::RunResult result = runLogsan(c.part);
    EXPECT_EQ(result.exitStatus, c.status) << result.errors;
    EXPECT_EQ(readFile(log("A.ORV")), c.log);
    EXPECT_NE(result.output.find(c.console), std::string::npos) << result.output;
    std::string kept = fileStartingWith("A.ORV.original-");
    if (c.keptBeside) {
      EXPECT_EQ(readFile(log(kept)), kOriginal);
      EXPECT_EQ(unusualNames(), std::vector<std::string>{kept});
    } else {
      EXPECT_EQ(unusualNames(), std::vector<std::string>{});
    }
  }
}

// The new file of the copy takes the attributes of the log, and a
// read-only backup goes all the same.
TEST_F(WindowsRun, ARepairedLogStaysReadOnly) {
  constexpr fs::perms kWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(log("A.ORV"), kWrite, fs::perm_options::remove);
  testing_support::RunResult result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.errors;
  EXPECT_EQ(readFile(log("A.ORV")), kRepaired);
  EXPECT_EQ(fs::status(log("A.ORV")).permissions() & kWrite, fs::perms::none);
  EXPECT_EQ(unusualNames(), std::vector<std::string>{});
}

// Every work file gives no one access to the log's lines that the log does
// not give, lets no one else write it, and lets its owner write it,
// however the log is held: everyone's right to write the log gives no one
// that of its work files, and a log that its owner may only read is
// repaired all the same. The repaired log gives whom it gave before.
TEST_F(WindowsRun, WorkFilesShareTheLogsReadingAndNoOnesWriting) {
  const std::string user = windows_test::userAccount();
  constexpr DWORD kReadWrite = FILE_READ_DATA | windows_test::kWriteBytes;
  struct Case {
    const char* name;
    std::string list;   // the log's
    bool everyoneReads; // in the work files that hold its lines
  };
  const Case cases[] = {
      {"everyone writes the log", "D:P(A;;FA;;;" + user + ")(A;;FA;;;WD)", true},
      {"everyone only reads it", "D:P(A;;FR;;;" + user + ")(A;;FR;;;WD)", true},
      {"only its owner has it", "D:P(A;;FA;;;" + user + ")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    windows_test::setAccessList(log("A.ORV"), c.list);
    testing_support::RunResult result = runLogsan();
    EXPECT_EQ(result.exitStatus, kStatusClean) << result.errors << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), kRepaired);
    EXPECT_EQ((windows_test::rightsOf(log("A.ORV"), windows_test::kEveryone) & FILE_READ_DATA) != 0,
              c.everyoneReads);
    for (std::string_view name :
         {rt::kListingFile, rt::kSortedFile, rt::kStagingCopy, rt::kFilteredFile}) {
      SCOPED_TRACE(name);
      std::string path = log(name);
      DWORD everyone = windows_test::rightsOf(path, windows_test::kEveryone);
      EXPECT_EQ(everyone & windows_test::kWriteBytes, 0u);
      if (name != rt::kListingFile) {
        EXPECT_EQ((everyone & FILE_READ_DATA) != 0, c.everyoneReads);
      }
      EXPECT_EQ(windows_test::rightsOf(path, user) & kReadWrite, kReadWrite);
    }
    windows_test::setAccessList(log("A.ORV"), "D:P(A;;FA;;;" + user + ")"); // to be removed
  }
}

// The report file that a run takes over keeps the records of earlier logs
// from whomever they were kept from: its new file gives no more than both
// the old one and the log give.
TEST_F(WindowsRun, TheReportKeepsEarlierRecordsFromWhomTheyWereKeptFrom) {
  const std::string user = windows_test::userAccount();
  const std::string earlier = "Datei: OLD.ORV\r\nZeile 2 ist im Datum kleiner\r\n";
  writeFile(log("logsan.err"), earlier);
  windows_test::setAccessList(log("logsan.err"), "D:P(A;;FA;;;" + user + ")");
  windows_test::setAccessList(log("A.ORV"), "D:P(A;;FA;;;" + user + ")(A;;FR;;;WD)");
  testing_support::RunResult result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.errors << result.output;
  std::string report = readFile(log("logsan.err"));
  EXPECT_TRUE(report.starts_with(earlier)) << report;
  EXPECT_NE(report.find("Datei: A.ORV\r\n"), std::string::npos) << report;
  EXPECT_EQ(windows_test::rightsOf(log("logsan.err"), windows_test::kEveryone) & FILE_READ_DATA,
            0u);
  EXPECT_NE(windows_test::rightsOf(log("logsan.err"), user) & FILE_READ_DATA, 0u);
}

TEST_F(WindowsRun, ABackupLeftByARunEndedByForceGoesBack) {
  struct Case {
    const char* name;
    const char* part;
    std::string atName; // what bears the log's name before the next run
    int status;         // of the next run
    std::string log;    // A.ORV after it
  };
  const Case cases[] = {
      {"the name is free", "end-caller", "", kStatusClean, kRepaired},
      // A kept original that the run names is no clean run.
      {"another file took the name", "end-caller-take-name", "taker\r\n", kStatusTrouble,
       "taker\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    std::string backup = backupName(log("A.ORV"));
    testing_support::RunResult ended = runLogsan(std::string(c.part));
    EXPECT_EQ(ended.exitStatus, 9);
    // The original lies aside under a name that no listing of logs takes.
    EXPECT_EQ(unusualNames(), std::vector<std::string>{backup});
    EXPECT_EQ(readFile(log(backup)), kOriginal);
    EXPECT_EQ(testing_support::fileExists(log("A.ORV")) ? readFile(log("A.ORV")) : "", c.atName);

    testing_support::RunResult next = runLogsan();
    EXPECT_EQ(next.exitStatus, c.status) << next.errors;
    EXPECT_EQ(readFile(log("A.ORV")), c.log);
    if (c.atName.empty()) {
      EXPECT_EQ(unusualNames(), std::vector<std::string>{});
    } else {
      std::string kept = fileStartingWith("A.ORV.original-");
      EXPECT_EQ(unusualNames(), std::vector<std::string>{kept});
      EXPECT_EQ(readFile(log(kept)), kOriginal);
      EXPECT_NE(next.output.find("A.ORV: Das Original einer abgebrochenen Reparatur steht in " +
                                 kept + ", der Name ist belegt.\r\n"),
                std::string::npos)
          << next.output;
    }
  }
}

// A run that ends by the report while the original lies aside (the copy's
// interpreter cannot start) puts it back at its name first.
TEST_F(WindowsRun, ARunEndedByAReportLeavesTheLogAtItsName) {
  std::string interpreter = scratch.file("interpreter.exe");
  fs::copy_file(testing_support::programPath("stand_in_interpreter"), interpreter);
  testing_support::RunOptions run = options("lose-interpreter");
  run.environment["COMSPEC"] = interpreter;
  testing_support::RunResult result =
      testing_support::run(testing_support::programPath("logsan"), run);
  EXPECT_NE(result.exitStatus, kStatusClean);
  EXPECT_FALSE(testing_support::fileExists(interpreter));
  EXPECT_EQ(readFile(log("A.ORV")), kOriginal);
  EXPECT_EQ(unusualNames(), std::vector<std::string>{});
}

// A start that the host refuses with an error of no known kind names the
// host's code: wine refuses a folder as the program to start with
// ERROR_INVALID_HANDLE (6).
TEST_F(WindowsRun, AStartRefusedForAnUnknownReasonNamesTheWindowsError) {
  testing_support::RunOptions run = options();
  run.environment["COMSPEC"] = scratch.path();
  testing_support::RunResult result =
      testing_support::run(testing_support::programPath("logsan"), run);
  EXPECT_EQ(result.exitStatus, kStatusTrouble);
  EXPECT_EQ(result.errors, testing_support::ownText("logsan: " + scratch.path() +
                                                    ": Unbekannter Fehler (Windows-Fehler 6)\n"));
  EXPECT_EQ(readFile(log("A.ORV")), kOriginal);
}

// A log that another program has open for writing, or without sharing its
// deletion, is not repaired: a writer's later bytes would go into the
// original, which the repair lets go. A writer that comes after the sort
// is seen before the original moves aside.
TEST_F(WindowsRun, ALogHeldOpenByAnotherProgramIsNotRepaired) {
  struct Case {
    const char* name;
    DWORD access; // how the test holds the log while logsan runs; 0: not
    DWORD share;
    std::optional<std::string> part;
  };
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const Case cases[] = {
      {"a writer sharing all", GENERIC_WRITE, kShareAll, std::nullopt},
      {"a writer sharing no deletion", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
       std::nullopt},
      {"a reader sharing no deletion", GENERIC_READ, FILE_SHARE_READ, std::nullopt},
      {"a writer that comes after the sort", 0, 0, "writer-after-filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    if (c.part)
      events.make({"writer-holds", "writer-go", "writer-gone"});
    testing_support::RunResult result;
    {
      std::optional<HeldByAnother> held;
      if (c.access != 0)
        held.emplace(log("A.ORV"), c.access, c.share);
      result = runLogsan(c.part);
    }
    if (c.part) {
      events.set("writer-go");
      EXPECT_TRUE(events.waitFor("writer-gone", std::chrono::seconds(10)));
    }
    EXPECT_EQ(result.exitStatus, kStatusRegressed) << result.errors;
    EXPECT_NE(result.output.find(refusal("Datei von einem anderen Programm geöffnet")),
              std::string::npos)
        << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), kOriginal);
    EXPECT_EQ(unusualNames(), std::vector<std::string>{});
  }
}

// A log that another program holds without sharing even its reading is
// named with that cause, in code page 850 as the line's other text.
TEST_F(WindowsRun, ALogHeldWithoutSharingIsNamedAsSuch) {
  writeFile(log("k\xE4se.orv"), kOriginal); // ä in the ANSI code page
  writeFile(log("zz.orv"), kLast);
  testing_support::RunResult result;
  {
    HeldByAnother held(log("k\xE4se.orv"), GENERIC_READ, 0);
    result = runLogsan();
  }
  EXPECT_EQ(result.exitStatus, kStatusTrouble);
  EXPECT_NE(result.errors.find(testing_support::ownText(
                "logsan: käse.orv: Datei von einem anderen Programm geöffnet\n")),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(readFile(log("k\xE4se.orv")), kOriginal);
}

// The backup bears the log's own identity in its name: what else bears
// such a name (a folder, a user's file, one of an older form) is neither
// taken for a backup nor renamed, and only a name that the backup itself
// needs keeps the repair from running.
TEST_F(WindowsRun, OnlyTheLogsOwnBackupBearsItsName) {
  struct Case {
    const char* name;
    std::string other; // what bears a backup's name; empty: the log's own
    bool folder;
    int status;
    std::string log;
    std::string console; // a line the console must show, or none
  };
  const Case cases[] = {
      {"a folder at the backup's name", "", true, kStatusRegressed, kOriginal,
       refusal("Name für die Sicherung belegt")},
      {"a folder of the older form", "A.ORV.logsan-bak", true, kStatusClean, kRepaired, ""},
      {"a user's file of the older form", "A.ORV.logsan-bak", false, kStatusClean, kRepaired, ""},
      {"a user's file of another identity", "A.ORV.logsan-bak-0000000000000001", false,
       kStatusClean, kRepaired, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    std::string other = c.other.empty() ? backupName(log("A.ORV")) : c.other;
    if (c.folder)
      fs::create_directory(log(other));
    else
      writeFile(log(other), "mine\r\n");
    testing_support::RunResult result = runLogsan();
    EXPECT_EQ(result.exitStatus, c.status) << result.errors;
    EXPECT_EQ(readFile(log("A.ORV")), c.log);
    EXPECT_NE(result.output.find(c.console), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("abgebrochenen Reparatur"), std::string::npos) << result.output;
    EXPECT_EQ(unusualNames(), std::vector<std::string>{other});
    if (!c.folder) {
      EXPECT_EQ(readFile(log(other)), "mine\r\n");
    }
  }
}

// Ctrl+C reaches the command, not logsan, which ends by the break once the
// step under way is judged: a repair whose copy has run is finished.
TEST_F(WindowsRun, ACommandEndedByCtrlCIsABreak) {
  constexpr int kEndedByBreak = static_cast<int>(0xC000013A);
  struct Case {
    const char* part;
    std::string log;
  };
  const Case cases[] = {{"break-sort", kOriginal}, {"break-copy", kRepaired}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    freshFolder();
    testing_support::RunResult result = runLogsan(std::string(c.part));
    EXPECT_EQ(result.exitStatus, kEndedByBreak);
    EXPECT_TRUE(result.output.ends_with("*Unterbrochen*")) << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), c.log);
    EXPECT_EQ(unusualNames(), std::vector<std::string>{});
  }
}

// dir lists a folder named like a log, and x.orvx through its short name
// X.ORV: neither is a regular .orv file.
TEST_F(WindowsRun, TheListingSkipsWhatIsNoOrvFile) {
  fs::create_directory(log("D.ORV"));
  writeFile(log("X.ORVX"), kOriginal);
  testing_support::RunResult result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusTrouble) << result.errors;
  // A file system without short names has no X.ORV to match.
  std::string listing = readFile(log("logsan.tmp"));
  EXPECT_NE(listing.find("D.ORV\r\n"), std::string::npos) << listing;
  for (std::string_view name : {"D.ORV", "X.ORVX"}) {
    bool listed = listing.find(std::string(name) + "\r\n") != std::string::npos;
    bool skipped = result.output.find(
                       cp850(std::string(name) + " übergangen (keine reguläre .orv-Datei).\r\n")) !=
                   std::string::npos;
    EXPECT_EQ(skipped, listed) << name << "\n" << result.output;
  }
  EXPECT_EQ(readFile(log("A.ORV")), kRepaired);
  EXPECT_EQ(readFile(log("X.ORVX")), kOriginal);
}

// Names reach the console and logsan.err in code page 850, whatever code
// page the listing has them in (here the ANSI one, as without a console);
// a name without a form there, or one that the listing could not write,
// is skipped as such.
TEST_F(WindowsRun, NamesAreWrittenInCodePage850) {
  writeFile(log("k\xE4se.orv"), kOriginal); // ä
  writeFile(log("\x80uro.orv"), kOriginal); // €, which code page 850 lacks
  writeFile(log("\xFFz.orv"), kLast);       // ÿ, the last name
  testing_support::RunResult result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusTrouble) << result.errors;
  EXPECT_NE(result.output.find("k\x84se.orv \r\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(
                cp850("?uro.orv übergangen (Name in Codepage 850 nicht darstellbar).\r\n")),
            std::string::npos)
      << result.output;
  EXPECT_NE(readFile(log("logsan.err")).find(cp850("Datei: käse.orv\r\nZeile 2 ist")),
            std::string::npos);
  EXPECT_EQ(readFile(log("k\xE4se.orv")), kRepaired);
  EXPECT_EQ(readFile(log("\x80uro.orv")), kOriginal);

  freshFolder();
  writeFile(log("\x80uro.orv"), kOriginal);
  result = runLogsan("listing-lost");
  EXPECT_NE(result.output.find(cp850(
                "?uro.orv übergangen (Name in der Codepage der Liste nicht darstellbar).\r\n")),
            std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(log("\x80uro.orv")), kOriginal);
}

TEST_F(WindowsRun, OneRunPerFolder) {
  events.make({"listing-held", "listing-go"});
  std::unique_ptr<testing_support::StartedProgram> first =
      testing_support::start(testing_support::programPath("logsan"), options("hold-listing"));
  ASSERT_TRUE(events.waitFor("listing-held", std::chrono::seconds(10)))
      << readFile(scratch.file("stdout"));
  testing_support::RunOptions second = options();
  second.stdoutFile = scratch.file("second");
  testing_support::RunResult refused =
      testing_support::run(testing_support::programPath("logsan"), second);
  events.set("listing-go");
  EXPECT_EQ(refused.exitStatus, kStatusTrouble);
  EXPECT_NE(refused.output.find(cp850("logsan läuft in diesem Ordner bereits.\r\n")),
            std::string::npos)
      << refused.output;
  // The second run wrote nothing: the first one writes its run log after
  // the listing.
  EXPECT_FALSE(testing_support::fileExists(log("logsan.log")));
  EXPECT_EQ(first->wait(), kStatusClean) << readFile(scratch.file("stdout"));
  EXPECT_EQ(readFile(log("A.ORV")), kRepaired);
}

TEST_F(WindowsRun, SlashQuestionMarkIsTheHelp) {
  for (std::string_view program : {"logsan", "linedrop", "seqlin"}) {
    SCOPED_TRACE(program);
    testing_support::RunOptions run = options();
    run.arguments = {"--help"};
    testing_support::RunResult help =
        testing_support::run(testing_support::programPath(program), run);
    run.arguments = {"/?"};
    testing_support::RunResult slash =
        testing_support::run(testing_support::programPath(program), run);
    EXPECT_EQ(help.exitStatus, kStatusClean);
    EXPECT_EQ(slash.exitStatus, kStatusClean);
    EXPECT_NE(help.output.find("--help"), std::string::npos);
    EXPECT_EQ(slash.output, help.output);
  }
}

// The programs' own texts that go to a file are in the code page that
// cmd.exe writes in: the console's output code page, set by chcp, and the
// ANSI one (wine's is 1252) without a console.
TEST_F(WindowsRun, OwnTextsIntoAFileAreInTheUsersCodePage) {
  struct Case {
    std::string_view chcp;
    std::string aLine;
    std::string anotherLine;
  };
  const Case cases[] = {
      {"850",
       "Pr\x81"
       "ft die Zeitstempel",
       "nur Leserechte n\x94tig. So sieht man zuerst nach.\r\n"},
      {"1252",
       "Pr\xFC"
       "ft die Zeitstempel",
       "nur Leserechte n\xF6tig. So sieht man zuerst nach.\r\n"},
      {"",
       "Pr\xFC"
       "ft die Zeitstempel",
       "nur Leserechte n\xF6tig. So sieht man zuerst nach.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chcp);
    testing_support::RunOptions run = options();
    testing_support::RunResult help;
    if (c.chcp.empty()) {
      run.arguments = {"--help"};
      help = testing_support::run(testing_support::programPath("logsan"), run);
    } else {
      run.consoleOfItsOwn = true;
      run.arguments = {"/c", "chcp " + std::string(c.chcp) + " >NUL & logsan --help"};
      help = testing_support::run(*host::defaultInterpreter(), run);
    }
    EXPECT_EQ(help.exitStatus, kStatusClean) << help.errors;
    EXPECT_TRUE(help.output.starts_with("Aufruf: logsan")) << help.output;
    EXPECT_NE(help.output.find(c.aLine), std::string::npos) << help.output;
    EXPECT_NE(help.output.find(c.anotherLine), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find("\xC3"), std::string::npos) << help.output;
  }
}

TEST_F(WindowsRun, LinedropStagesTheNamedFileThroughTheInterpreter) {
  writeFile(log("input.txt"), crlfLines({"x", "x", "y"}));
  testing_support::RunOptions run = options();
  run.arguments = {"input.txt"};
  testing_support::RunResult result =
      testing_support::run(testing_support::programPath("linedrop"), run);
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.errors;
  EXPECT_NE(result.output.find("File: \"INPUT.TXT\"\r\nStart.*.\r\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(log("LINEDROP.inp")), crlfLines({"x", "x", "y"}));
  EXPECT_EQ(readFile(log("LINEDROP.out")), crlfLines({"x", "y"}));
}

// Input beyond the memory budget goes through run files in the folder that
// TMP names, and none of them is left.
TEST_F(WindowsRun, SeqlinSortsThroughRunFilesAndLeavesNone) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i)
    lines.push_back("line " + std::to_string(i * 7919 % 3001));
  std::shuffle(lines.begin(), lines.end(), std::mt19937(1));
  std::string input;
  for (const std::string& line : lines)
    input += line + "\r\n";
  writeFile(scratch.file("input"), input);
  testing_support::ScopedTempDir temporary;
  testing_support::RunOptions run = options();
  run.arguments = {"-m", "4K"};
  run.stdinFile = scratch.file("input");
  run.environment["TMP"] = temporary.path();
  run.environment["TEMP"] = temporary.path();
  testing_support::RunResult result =
      testing_support::run(testing_support::programPath("seqlin"), run);
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.errors;
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines)
    sorted += line + "\r\n";
  EXPECT_EQ(result.output, sorted);
  EXPECT_TRUE(fs::is_empty(temporary.path()));
}

} // namespace
