// The copy that ends a repair against what others do to the log's name and
// bytes at the same time: another program's file renamed onto it, an edit
// in place with its time set back, a writer that keeps appending, and a
// wait for the copy that fails. The log is replaced only by its verified
// result; the original goes back only over the copy's own result; no other
// program's file and no written line is lost.

#include "tests/logsan/logsan_fixture.h"
#include "tests/support/open_fifo.h"
#include "tests/support/preload.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

using logsan_test::kStatusRegressed;

namespace fs = std::filesystem;

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::refusal;

const std::string kChanged = "Datei während der Reparatur geändert";

// The line of a refused repair whose original's lines were kept beside the
// log, in `kept`; `reason` in UTF-8.
std::string keptRefusal(const std::string& reason, const std::string& kept) {
  return cp850("A.ORV nicht repariert (" + reason + "), die Zeilen stehen in ") + kept + ".\r\n";
}

class Landing : public logsan_test::RepairFolder {
public:
  // A wrapper around the interpreter whose `action` runs around the copy
  // back onto the log; every other command runs as it is.
  std::string aroundTheCopy(const std::string& action) {
    return installInterpreter("case \"$line\" in copy\\ linedrop.out*)\n" + action +
                              "\n;; *) exec \"$doscmd\" \"$@\";; esac");
  }
  // The files beside the log that hold its original bytes.
  std::vector<std::string> keptOriginals() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(logs.path()))
      if (entry.path().filename().string().starts_with("A.ORV.original-"))
        names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(Landing, AnotherProgramsFileRenamedOntoTheLogStays) {
  auto result = runWith(aroundTheCopy("\"$doscmd\" \"$@\"; status=$?\n"
                                      "printf 'rotated\\r\\n' >other.tmp && mv other.tmp A.ORV\n"
                                      "exit $status"));
  EXPECT_EQ(result.exitStatus, kStatusRegressed) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), "rotated\r\n");
  std::vector<std::string> kept = keptOriginals();
  ASSERT_EQ(kept.size(), 1u) << result.output;
  EXPECT_EQ(readFile(log(kept.front())), original);
  EXPECT_NE(result.output.find(cp850("A.ORV nicht repariert (Name von einer anderen Datei "
                                     "belegt), die Zeilen stehen in ") +
                               kept.front() + ".\r\n"),
            std::string::npos)
      << result.output;
}

TEST_F(Landing, EditInPlaceWithItsTimeSetBackIsKept) {
  // Byte 3 of the log changes, the file keeps its size and times.
  auto result =
      runWith(aroundTheCopy("touch -r A.ORV when.ref\n"
                            "printf X | dd of=A.ORV bs=1 seek=3 conv=notrunc 2>/dev/null\n"
                            "touch -r when.ref A.ORV\n"
                            "exec \"$doscmd\" \"$@\""));
  std::string edited = original;
  edited[3] = 'X';
  EXPECT_EQ(result.exitStatus, kStatusRegressed) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), edited);
  EXPECT_NE(result.output.find(refusal("A.ORV", kChanged)), std::string::npos) << result.output;
}

TEST_F(Landing, WriterAppendingThroughoutLosesNoLine) {
  // A writer appends a line at each step of the copy and of the put-back:
  // to the original before the copy takes its name, to the copy's result
  // once it bears the name, and to that result again in the moment the
  // original is exchanged for it.
  testing_support::RunOptions options;
  options.environment["COMSPEC"] = aroundTheCopy("printf 'late 1\\r\\n' >>A.ORV\n"
                                                 "\"$doscmd\" \"$@\"; status=$?\n"
                                                 "printf 'late 2\\r\\n' >>A.ORV\n"
                                                 "exit $status");
  options.environment["LD_PRELOAD"] = testing_support::preloading("injected_fault");
  options.environment["INJECTED_FAULT"] = "append-at-exchange";
  options.environment["INJECTED_NAME"] = "A.ORV";
  options.environment["INJECTED_ONTO"] = log("A.ORV");
  options.environment["INJECTED_APPEND"] = "late 3\r\n";
  auto result = runLogsan(options);
  EXPECT_EQ(result.exitStatus, kStatusRegressed) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), original + crlfLines({"late 1", "late 2", "late 3"}));
  EXPECT_NE(result.output.find(refusal("A.ORV", kChanged)), std::string::npos) << result.output;
  EXPECT_TRUE(keptOriginals().empty());
}

TEST_F(Landing, FailedWaitForTheCopyStillJudgesItsLanding) {
  // logsan's waits for a status fail at once, the host has no process
  // descriptors, and in the second case no wait sees the child at all: its
  // end shows only as the state of a process that no one has waited for.
  // The copy lands a wrong file only once logsan waits for its end by
  // those other means, as the failing_wait library tells its interpreter.
  for (bool everyWait : {false, true}) {
    writeFile(log("A.ORV"), original);
    for (const std::string& kept : keptOriginals())
      fs::remove(log(kept));
    testing_support::OpenFifo waits(tools.file(everyWait ? "waits-every" : "waits"));
    testing_support::RunOptions options;
    options.directory = logs.path();
    options.environment["LD_PRELOAD"] = testing_support::preloading("failing_wait");
    options.environment["FAILING_WAIT_TOLD"] = waits.path();
    if (everyWait)
      options.environment["FAILING_WAIT_EVERY"] = "1";
    options.environment["COMSPEC"] = aroundTheCopy(
        "while read -r waited && [ \"$waited\" != $$ ]; do :; done <'" + waits.path() +
        "'\n"
        "[ \"$waited\" = $$ ] || exit 1\n"
        "printf 'junk\\r\\n' >junk.tmp && mv junk.tmp A.ORV");
    auto logsan = testing_support::start(tools.file("logsan"), options);
    auto status = logsan->waitForExit(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "logsan waits for ever; every wait: " << everyWait;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == logsan_test::kStatusRegressed)
        << *status;
    EXPECT_EQ(readFile(log("A.ORV")), "junk\r\n") << "every wait: " << everyWait;
    std::vector<std::string> kept = keptOriginals();
    ASSERT_EQ(kept.size(), 1u) << "every wait: " << everyWait;
    EXPECT_EQ(readFile(log(kept.front())), original);
  }
}

TEST_F(Landing, BytesThatMayHaveComeThroughTheCopyNeverLand) {
  // A line appended to the copy's source after its check, right before the
  // copy or while it runs, or a source replaced by the right result and
  // one line more: the copy carries the line, and nothing tells it from a
  // writer's.
  const std::string forged = "2099-12-31 23:59:59 FORGED";
  const std::string appendForged = "printf '" + forged + "\\r\\n' >>";
  struct Case {
    const char* name;
    std::string beforeTheCopy; // in the interpreter of the copy
    bool atTheLastLook;        // appended when logsan last looks at the log's name
  };
  const Case cases[] = {
      {"appended while the copy runs", appendForged + "LINEDROP.out", false},
      {"replaced",
       "cp LINEDROP.out other.tmp && " + appendForged + "other.tmp && mv other.tmp LINEDROP.out",
       false},
      {"appended right before the copy", ":", true},
  };
  for (const Case& c : cases) {
    writeFile(log("A.ORV"), original);
    fs::remove(log("filtered.mark"));
    testing_support::RunOptions options;
    options.environment["COMSPEC"] = installInterpreter(
        "case \"$line\" in\n"
        "call\\ linedrop.exe*) \"$doscmd\" \"$@\"; status=$?; : >filtered.mark; exit $status;;\n"
        "copy\\ linedrop.out*) " +
        c.beforeTheCopy + ";;\nesac\nexec \"$doscmd\" \"$@\"");
    if (c.atTheLastLook) {
      options.environment["LD_PRELOAD"] = testing_support::preloading("injected_fault");
      options.environment["INJECTED_FAULT"] = "append-at-look";
      options.environment["INJECTED_NAME"] = "A.ORV";
      options.environment["INJECTED_AFTER"] = log("filtered.mark");
      options.environment["INJECTED_ONTO"] = log("LINEDROP.out");
      options.environment["INJECTED_APPEND"] = forged + "\r\n";
    }
    auto result = runLogsan(options);
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << c.name;
    EXPECT_EQ(readFile(log("A.ORV")), original) << c.name;
    EXPECT_NE(result.output.find(refusal("A.ORV", "Kopie fehlerhaft")), std::string::npos)
        << c.name << result.output;
    EXPECT_TRUE(keptOriginals().empty()) << c.name;
  }
}

TEST_F(Landing, CopyCutShortIsTheCopysOwnFailure) {
  // An interpreter whose copy writes half of the result, or nothing, and
  // reports success: the landing decides.
  for (const char* cut : {"head -c 30 LINEDROP.out", ":"}) {
    writeFile(log("A.ORV"), original);
    auto result =
        runWith(aroundTheCopy(std::string(cut) + " >cut.tmp && mv cut.tmp A.ORV\nexit 0"));
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << cut;
    EXPECT_EQ(readFile(log("A.ORV")), original) << cut;
    EXPECT_NE(result.output.find(refusal("A.ORV", "Kopie fehlgeschlagen")), std::string::npos)
        << cut << result.output;
    EXPECT_TRUE(keptOriginals().empty()) << cut;
  }
}

TEST_F(Landing, ShortSourceProvesNoFileTheCopys) {
  // Right after the copy another program's file takes the name, while the
  // copy's source is empty, or holds only its first line, which the other
  // file begins with too.
  const std::string first = logsan_test::kStampA + " a";
  const std::pair<std::string, std::string> cases[] = {
      {": >LINEDROP.out", "rotated\r\n"},
      {"head -n 1 LINEDROP.out >short.tmp && mv short.tmp LINEDROP.out", first + "\r\nrotated\r\n"},
  };
  for (const auto& [shorten, other] : cases) {
    writeFile(log("A.ORV"), original);
    for (const std::string& kept : keptOriginals())
      fs::remove(log(kept));
    writeFile(log("other.tmp"), other);
    auto result = runWith(aroundTheCopy("\"$doscmd\" \"$@\"; status=$?\n" + shorten +
                                        "\nmv other.tmp A.ORV\nexit $status"));
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << shorten;
    EXPECT_EQ(readFile(log("A.ORV")), other) << shorten;
    std::vector<std::string> kept = keptOriginals();
    ASSERT_EQ(kept.size(), 1u) << shorten << result.output;
    EXPECT_EQ(readFile(log(kept.front())), original);
    EXPECT_NE(result.output.find(keptRefusal("Name von einer anderen Datei belegt", kept.front())),
              std::string::npos)
        << shorten << result.output;
  }
}

TEST_F(Landing, LandedFileThatCannotBeExaminedStaysWithTheOriginalBeside) {
  // After a good copy, the landed file fails to open, to be looked at by
  // its handle, or to be read (an I/O error): nothing shows whose it is.
  const std::pair<const char*, const char*> cases[] = {
      {"open", "Ergebnis der Kopie nicht zu öffnen: Ein-/Ausgabefehler"},
      {"fstat", "Ergebnis der Kopie nicht zu prüfen: Ein-/Ausgabefehler"},
      {"read", "Ergebnis der Kopie nicht lesbar: Ein-/Ausgabefehler"},
  };
  for (const auto& [fault, reason] : cases) {
    writeFile(log("A.ORV"), original);
    fs::remove(log("copied.mark"));
    for (const std::string& kept : keptOriginals())
      fs::remove(log(kept));
    testing_support::RunOptions options;
    options.environment["LD_PRELOAD"] = testing_support::preloading("injected_fault");
    options.environment["INJECTED_FAULT"] = std::string(fault) + ":5";
    options.environment["INJECTED_NAME"] = "A.ORV";
    options.environment["INJECTED_AFTER"] = log("copied.mark");
    options.environment["COMSPEC"] =
        aroundTheCopy("\"$doscmd\" \"$@\"; status=$?\n: >copied.mark\nexit $status");
    auto result = runLogsan(options);
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << fault << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), repaired) << fault;
    std::vector<std::string> kept = keptOriginals();
    ASSERT_EQ(kept.size(), 1u) << fault << result.output;
    EXPECT_EQ(readFile(log(kept.front())), original) << fault;
    EXPECT_NE(result.output.find(keptRefusal(reason, kept.front())), std::string::npos)
        << fault << result.output;
  }
}

TEST_F(Landing, OtherFileThatCannotGetItsNameBackStaysInView) {
  // Another program's file arrives at the log's name in the moment a new
  // file is exchanged in, and the exchange that would give it back fails:
  // in the copy, whose result then bears the name, or in the put-back of
  // the original after a copy cut short, whose original then bears it.
  struct Case {
    const char* where;
    std::string interpreter; // around the copy
    bool intoLogsan;         // the fault in logsan, else in the copy's doscmd
    std::string line;        // logsan's line, after "A.ORV nicht repariert ("
  };
  const Case cases[] = {
      {"copy",
       "LD_PRELOAD=\"$FAULT_LIBRARY\" INJECTED_FAULT=exchange-back:5 INJECTED_NAME=A.ORV "
       "INJECTED_INTRUDER=other.tmp exec \"$doscmd\" \"$@\"",
       false, "Kopie fehlgeschlagen), die Datei bleibt unverändert.\r\n"},
      {"put-back", "head -c 30 LINEDROP.out >cut.tmp && mv cut.tmp A.ORV", true,
       "Kopie fehlgeschlagen), die Datei bleibt unverändert; die Datei eines anderen Programms "
       "steht jetzt in A.ORV.other-"},
  };
  for (const Case& c : cases) {
    writeFile(log("A.ORV"), original);
    for (const std::string& name : testing_support::namesIn(logs.path()))
      if (name.starts_with("A.ORV.other-"))
        fs::remove(log(name));
    writeFile(log("other.tmp"), "other program\r\n");
    testing_support::RunOptions options;
    options.environment["COMSPEC"] = aroundTheCopy(c.interpreter);
    std::string library = testing_support::preloading("injected_fault");
    if (c.intoLogsan) {
      options.environment["LD_PRELOAD"] = library;
      options.environment["INJECTED_FAULT"] = "exchange-back:5";
      options.environment["INJECTED_NAME"] = "A.ORV";
      options.environment["INJECTED_INTRUDER"] = log("other.tmp");
    } else {
      options.environment["FAULT_LIBRARY"] = library;
    }
    auto result = runLogsan(options);
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << c.where << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), original) << c.where;
    std::vector<std::string> displaced;
    for (const std::string& name : testing_support::namesIn(logs.path()))
      if (name.starts_with("A.ORV.other-"))
        displaced.push_back(name);
    ASSERT_EQ(displaced.size(), 1u) << c.where << result.output << result.errors;
    EXPECT_EQ(readFile(log(displaced.front())), "other program\r\n") << c.where;
    EXPECT_NE(result.output.find(cp850("A.ORV nicht repariert (" + c.line)), std::string::npos)
        << c.where << result.output;
    if (!c.intoLogsan) {
      EXPECT_NE(result.errors.find(testing_support::ownText(
                    "Die Datei wurde inzwischen durch eine andere ersetzt - "
                    "A.ORV\nDie andere Datei steht jetzt in " +
                    displaced.front() + ".\n")),
                std::string::npos)
          << result.errors;
    }
  }
}

TEST_F(Landing, KeptOriginalBelongsToTheLogsOwner) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::chown(log("A.ORV").c_str(), 65534, 65534), 0);
  ::chmod(log("A.ORV").c_str(), 0600);
  auto result = runWith(aroundTheCopy("\"$doscmd\" \"$@\"; status=$?\n"
                                      "printf 'rotated\\r\\n' >other.tmp && mv other.tmp A.ORV\n"
                                      "exit $status"));
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << result.output;
  std::vector<std::string> kept = keptOriginals();
  ASSERT_EQ(kept.size(), 1u) << result.output;
  struct stat st {};
  ASSERT_EQ(::stat(log(kept.front()).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Landing, KeptOriginalIsNamedByEveryRunUntilItIsMoved) {
  auto first = runWith(aroundTheCopy("\"$doscmd\" \"$@\"; status=$?\n"
                                     "printf 'rotated\\r\\n' >other.tmp && mv other.tmp A.ORV\n"
                                     "exit $status"));
  std::vector<std::string> kept = keptOriginals();
  ASSERT_EQ(kept.size(), 1u) << first.output;
  const std::string line =
      cp850("A.ORV: Das Original einer früheren Reparatur steht in ") + kept.front() + ".\r\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
    testing_support::RunOptions options;
    options.arguments = arguments;
    auto later = runLogsan(options);
    EXPECT_EQ(later.exitStatus, logsan_test::kStatusTrouble) << later.output;
    EXPECT_NE(later.output.find(line), std::string::npos) << later.output;
  }
  fs::rename(log(kept.front()), logs.file("moved.txt"));
  auto moved = runLogsan();
  EXPECT_EQ(moved.exitStatus, logsan_test::kStatusClean) << moved.output;
  EXPECT_EQ(moved.output.find("Das Original"), std::string::npos) << moved.output;
}

} // namespace
