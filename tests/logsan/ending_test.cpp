// How a run ends when something outside it acts: Ctrl+C, SIGTERM or SIGHUP
// while a command runs, a caller that ignores its children's ends, a file
// size limit, names that no command can hold, and standard output that
// cannot be written.

#include "tests/logsan/logsan_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::ownText;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::kStampA;
using logsan_test::kStampB;
using logsan_test::kStampC;
using logsan_test::kStatusClean;
using logsan_test::kStatusTrouble;

class Ending : public logsan_test::RepairFolder {
public:
  // B.ORV, with a regression, sorts after A.ORV.
  void SetUp() override {
    RepairFolder::SetUp();
    writeFile(log("B.ORV"), second);
  }
  // A run of `program` in the log folder, started by `shell`, which first
  // runs `setting`.
  testing_support::RunResult runAfter(const std::string& shell, const std::string& setting,
                                      const std::string& program,
                                      std::vector<std::string> arguments = {}) {
    testing_support::RunOptions options;
    options.directory = logs.path();
    options.arguments = {"-c", setting + "; exec \"$0\" \"$@\"", tools.file(program)};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment["COMSPEC"] = std::nullopt;
    return testing_support::run(shell, options);
  }
  const std::string second = crlfLines({kStampB, kStampA});
};

TEST_F(Ending, CtrlCWhileACommandRunsEndsTheRun) {
  struct Case {
    const char* step;
    std::function<std::string(Ending&)> arrange; // the interpreter, or empty
    bool repaired;
  };
  const Case cases[] = {
      {"sorter",
       [](Ending& e) {
         e.installStandIn("seqlin", "kill -INT $$");
         return std::string();
       },
       false},
      {"filter",
       [](Ending& e) {
         e.installStandIn("linedrop", "kill -INT $$");
         return std::string();
       },
       false},
      {"copy", // the interpreter itself ends by Ctrl+C once the copy is done
       [](Ending& e) {
         return e.installInterpreter("\"$doscmd\" \"$@\"; case \"$line\" in copy\\ linedrop.out*) "
                                     "kill -INT $$;; esac");
       },
       true},
  };
  for (const Case& c : cases) {
    for (auto name : {"seqlin", "linedrop"})
      installTool(name);
    writeFile(log("A.ORV"), original);
    std::string interpreter = c.arrange(*this);
    auto result = interpreter.empty() ? runLogsan() : runWith(interpreter);
    EXPECT_EQ(result.signal, SIGINT) << c.step << result.output;
    EXPECT_TRUE(result.output.ends_with("*Unterbrochen*")) << c.step << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), c.repaired ? repaired : original) << c.step;
    EXPECT_EQ(readFile(log("B.ORV")), second) << c.step;
  }
}

TEST_F(Ending, RequestToEndWhileACommandRunsEndsTheRunByItsSignal) {
  struct Case {
    const char* name;
    const char* sorter; // what the sorter does before it sorts
    int signal;         // that ended the run, or 0
  };
  // The sorter's parent is the interpreter, whose parent is logsan.
  const Case cases[] = {
      {"SIGTERM to logsan", "kill -TERM $(cut -d' ' -f4 /proc/$PPID/stat)", SIGTERM},
      {"SIGHUP to logsan", "kill -HUP $(cut -d' ' -f4 /proc/$PPID/stat)", SIGHUP},
      // A command that SIGTERM ended is no break: the run goes on.
      {"SIGTERM to the sorter", "kill -TERM $$", 0},
  };
  for (const Case& c : cases) {
    installStandIn("seqlin",
                   std::string(c.sorter) + "\nexec \"" + realProgram("seqlin") + "\" \"$@\"");
    writeFile(log("A.ORV"), original);
    writeFile(log("B.ORV"), second);
    auto result = runLogsan();
    EXPECT_EQ(result.signal, c.signal) << c.name << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), original) << c.name;
    EXPECT_EQ(readFile(log("B.ORV")), second) << c.name;
    // The step under way is judged, then the run ends as a break does; or
    // it goes on to the next log, whose sort is ended too.
    if (c.signal != 0) {
      EXPECT_TRUE(result.output.ends_with("*Unterbrochen*")) << c.name << result.output;
    } else {
      EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << c.name;
      EXPECT_NE(result.output.find(logsan_test::refusal("B.ORV", "Sortierung unvollständig")),
                std::string::npos)
          << c.name << result.output;
    }
    installTool("seqlin");
  }
}

TEST_F(Ending, CallerThatIgnoresItsChildrenFoolsNoProgram) {
  // bash, unlike a plain sh, passes an ignored SIGCHLD on.
  auto result = runAfter("/bin/bash", "trap '' CHLD", "logsan");
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  EXPECT_EQ(readFile(log("B.ORV")), crlfLines({kStampA, kStampB}));

  writeFile(log("notes.txt"), crlfLines({"x", "x"}));
  auto alone = runAfter("/bin/bash", "trap '' CHLD", "linedrop", {"notes.txt"});
  EXPECT_EQ(alone.exitStatus, 0) << alone.output;
  EXPECT_EQ(readFile(log("LINEDROP.out")), crlfLines({"x"}));
}

TEST_F(Ending, ReportFileBeyondTheFileSizeLimitIsAFullDisk) {
  // Each record holds a line of 2,000 bytes; the console shows its stamps.
  std::string many;
  for (int i = 0; i < 20; ++i)
    many += crlfLines({kStampB + std::string(2000, 'b'), kStampA + std::string(2000, 'a')});
  writeFile(log("A.ORV"), many);
  // 32 blocks of 512 bytes: room for the console, the listing and the run
  // log, not for the records.
  auto result = runAfter("/bin/sh", "ulimit -f 32", "logsan");
  EXPECT_EQ(result.exitStatus, kStatusTrouble) << result.signal;
  EXPECT_NE(result.output.find("\r\nDiskette/Festplatte voll in Zeile Keine Zeilennummer in Modul "
                               "LOGSAN   an Adresse "),
            std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), many);
}

TEST_F(Ending, NamesThatNoCommandCanHoldAreSkipped) {
  const std::string longName = std::string(96, 'L') + ".orv";
  const std::pair<std::string, std::string> odd[] = {
      {"A;x.orv", "unzulässiger Dateiname"},
      {"b*.orv", "unzulässiger Dateiname"},
      {"c?.orv", "unzulässiger Dateiname"},
      {longName, "Name zu lang für eine Befehlszeile"},
  };
  for (const auto& [name, why] : odd)
    writeFile(log(name), second);
  // After them in byte order: a log to repair, and the last one.
  writeFile(log("d.orv"), second);
  writeFile(log("zz.orv"), second);
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusTrouble) << result.output;
  for (const auto& [name, why] : odd) {
    EXPECT_NE(result.output.find("\r\n" + name + cp850(" übergangen (" + why + ").\r\n")),
              std::string::npos)
        << name << result.output;
    EXPECT_EQ(readFile(log(name)), second) << name;
  }
  EXPECT_EQ(readFile(log("d.orv")), crlfLines({kStampA, kStampB}));
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
}

TEST_F(Ending, OutputThatCannotBeWrittenIsNoSuccess) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {{"logsan", {}, kStatusTrouble}, {"linedrop", {"B.ORV"}, 1}};
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const Case& c : cases) {
    testing_support::RunOptions options;
    options.directory = logs.path();
    options.arguments = c.arguments;
    options.stdoutHandle = full;
    options.environment["COMSPEC"] = std::nullopt;
    auto result = testing_support::run(tools.file(c.program), options);
    EXPECT_EQ(result.exitStatus, c.status) << c.program;
    EXPECT_EQ(result.errors,
              std::string(c.program) + ownText(": Standardausgabe nicht schreibbar (Nicht genügend "
                                               "Speicherplatz auf dem Datenträger).\n"))
        << c.program;
  }
  ::close(full);

  // A reader that stops after the first byte.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  testing_support::RunOptions options;
  options.directory = logs.path();
  options.stdoutHandle = ends[1];
  options.stderrFile = log("errors.txt");
  options.environment["COMSPEC"] = std::nullopt;
  auto logsan = testing_support::start(tools.file("logsan"), options);
  ::close(ends[1]);
  char first = 0;
  EXPECT_EQ(::read(ends[0], &first, 1), 1);
  ::close(ends[0]);
  int status = logsan->wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kStatusTrouble) << status;
  // linedrop, which the repair runs, may find the pipe closed too.
  EXPECT_TRUE(readFile(log("errors.txt"))
                  .ends_with(ownText("logsan: Standardausgabe nicht schreibbar (Die Ausgabe wurde "
                                     "geschlossen).\n")))
      << readFile(log("errors.txt"));
}

// A run of `program` in the log folder with standard output on a full
// device, and the interpreter `comspec` (nothing: the doscmd beside it).
testing_support::RunResult runOntoAFullDevice(const Ending& scene, const std::string& program,
                                              std::optional<std::string> comspec) {
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  EXPECT_GE(full, 0);
  testing_support::RunOptions options;
  options.directory = scene.logs.path();
  options.stdoutHandle = full;
  options.environment["COMSPEC"] = std::move(comspec);
  auto result = testing_support::run(scene.tools.file(program), options);
  ::close(full);
  return result;
}

TEST_F(Ending, OutputThatFailsAtTheLastFlushIsNoSuccess) {
  // linedrop without a name and without a work file shows its usage text
  // and runs no command: the text reaches standard output only at the end.
  auto result = runOntoAFullDevice(*this, "linedrop", std::nullopt);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors, testing_support::ownText("linedrop: Standardausgabe nicht schreibbar "
                                                    "(Nicht genügend Speicherplatz auf dem "
                                                    "Datenträger).\n"));
}

TEST_F(Ending, OutputThatFailsEndsTheRunBeforeTheNextRepair) {
  // The banner fails before the listing runs: no log is repaired, although
  // the commands, whose output goes elsewhere, would repair them.
  auto result =
      runOntoAFullDevice(*this, "logsan", installInterpreter("exec \"$doscmd\" \"$@\" >/dev/null"));
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble);
  EXPECT_EQ(readFile(log("A.ORV")), original);
  EXPECT_EQ(readFile(log("B.ORV")), second);
}

} // namespace
