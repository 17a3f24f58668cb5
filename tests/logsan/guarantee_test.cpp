// The repair's guarantee against what others do in the folder at the same
// time: a second run, a live writer, look-alike work files, planted links
// and FIFOs, listings cut short and breaks. Stand-in programs do the
// interfering thing at the right moment. Whatever happens, a log file is
// replaced only by its own verified result, or is left as it was.

#include "tests/logsan/logsan_fixture.h"
#include "tests/support/small_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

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
using logsan_test::kStatusClean;
using logsan_test::kStatusRegressed;
using logsan_test::kStatusTrouble;
using logsan_test::refusal;

const std::string kChanged = "Datei während der Reparatur geändert";

class Guarantee : public logsan_test::RepairFolder {};

TEST_F(Guarantee, SecondRunInTheFolderStopsBeforeItTouchesAnything) {
  // The second run starts while the first one sorts.
  std::string sorter = realProgram("seqlin");
  installStandIn("seqlin", "if mkdir second.started 2>/dev/null; then \"" + tools.file("logsan") +
                               "\" </dev/null >second.out 2>&1; echo $? >second.status; fi\n"
                               "exec \"" +
                               sorter + "\"");
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  std::string second = readFile(log("second.out"));
  EXPECT_TRUE(second.ends_with(cp850("logsan läuft in diesem Ordner bereits.\r\n"))) << second;
  EXPECT_EQ(readFile(log("second.status")), std::to_string(kStatusTrouble) + "\n");
  std::string runLog = readFile(log("logsan.log"));
  EXPECT_EQ(runLog.find("==="), runLog.rfind("===")) << runLog;
}

TEST_F(Guarantee, WorkFileReplacedBehindTheRepairsBack) {
  // Another run's sorted lines take the place of seqlin.out while linedrop
  // starts and its census is read beside it: whichever of the two sees them
  // first refuses the repair.
  std::string filter = realProgram("linedrop");
  installStandIn("linedrop", "printf '" + kStampA + " other\\r\\n' >seqlin.out\nexec \"" + filter +
                                 "\" \"$@\"");
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusRegressed);
  EXPECT_EQ(readFile(log("A.ORV")), original);
  EXPECT_TRUE(result.output.find(refusal("A.ORV", "Ergebnis von linedrop unvollständig")) !=
                  std::string::npos ||
              result.output.find(refusal("A.ORV", "Sortierung unvollständig")) != std::string::npos)
      << result.output;
}

TEST_F(Guarantee, LineAppendedWhileTheCopyRunsIsKept) {
  struct Case {
    const char* name;
    std::string interpreter;
    int status;
    std::string after;
  };
  const Case cases[] = {
      // Into the log that the copy is about to replace: the original goes back.
      {"before the rename",
       "case \"$line\" in copy\\ linedrop.out*) printf 'late\\r\\n' >>A.ORV;; esac\n"
       "exec \"$doscmd\" \"$@\"",
       kStatusRegressed, original + "late\r\n"},
      // Into the repaired file once it bears the log's name: the writer's line.
      {"after the rename",
       "\"$doscmd\" \"$@\"; status=$?\n"
       "case \"$line\" in copy\\ linedrop.out*) printf 'late\\r\\n' >>A.ORV;; esac\n"
       "exit $status",
       kStatusClean, repaired + "late\r\n"},
  };
  for (const auto& c : cases) {
    writeFile(log("A.ORV"), original);
    auto result = runWith(installInterpreter(c.interpreter));
    EXPECT_EQ(result.exitStatus, c.status) << c.name << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), c.after) << c.name;
    EXPECT_EQ(result.output.find(refusal("A.ORV", kChanged)) != std::string::npos,
              c.status == kStatusRegressed)
        << c.name << result.output;
  }
}

TEST_F(Guarantee, OriginalThatCannotGoBackIsNamedWithWhereItsLinesAre) {
  // A disk with room for the whole repair, but not for the original to go
  // back once a writer changed it during the copy.
  std::string first;
  std::string content;
  for (int i = 0; i < 3000; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "2026-03-01 %02d:%02d:%02d entry %038d\r\n", i / 3600 % 24,
                  i / 60 % 60, i % 60, i);
    (i == 0 ? first : content) += line;
  }
  const std::string sorted = first + content;
  content += first; // the one regression
  const auto kib = [](const std::string& bytes) { return static_cast<int>(bytes.size() / 1024); };
  // The log, seqlin.out, LINEDROP.inp, LINEDROP.out and the repaired log:
  // five times its size, and half of it more.
  const int room = 5 * kib(content) + kib(content) / 2 + 64;
  testing_support::SmallDisk disk;
  std::string folder = logs.file("disk");
  if (!disk.mount(folder, std::to_string(room) + "k"))
    GTEST_SKIP() << "mounting a small file system needs root";
  writeFile(folder + "/A.ORV", content);
  writeFile(folder + "/Z.ORV", "z\r\n");
  testing_support::RunOptions options;
  options.directory = folder;
  options.stdoutFile = logs.file("stdout.txt");
  options.environment["COMSPEC"] = installInterpreter(
      "case \"$line\" in copy\\ linedrop.out*) printf 'late\\r\\n' >>A.ORV;; esac\n"
      "exec \"$doscmd\" \"$@\"");
  auto result = testing_support::run(tools.file("logsan"), options);
  EXPECT_EQ(result.exitStatus, kStatusRegressed);
  EXPECT_NE(result.output.find(
                cp850("A.ORV nicht repariert (" + kChanged +
                      "); Wiederherstellung fehlgeschlagen (Nicht genügend Speicherplatz auf dem "
                      "Datenträger), die Zeilen stehen vom Beginn der Reparatur sortiert in "
                      "seqlin.out.\r\n")),
            std::string::npos)
      << result.output;
  // The log holds the repair's result; the line that came late is lost
  // with the old file.
  EXPECT_TRUE(readFile(folder + "/seqlin.out") == sorted);
  EXPECT_TRUE(readFile(folder + "/A.ORV") == sorted);
}

TEST_F(Guarantee, LookAlikeWorkFileIsNeverCopiedIn) {
  // "linedrop.out" and "LINEDROP.out" are one name for the tools, but two
  // files on this host: the copy takes the one spelt as it names it.
  writeFile(log("LINEDROP.out"), crlfLines({"stale"}));
  writeFile(log("linedrop.out"), "JUNK");
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusRegressed);
  EXPECT_EQ(readFile(log("A.ORV")), original);
  EXPECT_EQ(readFile(log("linedrop.out")), "JUNK");
  EXPECT_NE(result.output.find(refusal("A.ORV", "Kopie fehlerhaft")), std::string::npos)
      << result.output;
}

TEST_F(Guarantee, NothingAfterAnEndMarkIsThrownAway) {
  struct Case {
    const char* name;
    std::string content;
    int status;
    std::string after;
  };
  const std::string two = crlfLines({kStampB, kStampA});
  const Case cases[] = {
      {"lines after the mark", two + "\x1A" + crlfLines({kStampC, kStampA}), kStatusRegressed,
       two + "\x1A" + crlfLines({kStampC, kStampA})},
      {"a NUL after the mark", two + "\x1A\x1A" + std::string(1, '\0'), kStatusRegressed,
       two + "\x1A\x1A" + std::string(1, '\0')},
      {"end marks only", two + "\x1A\x1A", kStatusClean, crlfLines({kStampA, kStampB})},
      {"one end mark", two + "\x1A", kStatusClean, crlfLines({kStampA, kStampB})},
  };
  for (const auto& c : cases) {
    writeFile(log("A.ORV"), c.content);
    auto result = runLogsan();
    EXPECT_EQ(result.exitStatus, c.status) << c.name << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), c.after) << c.name;
    if (c.status == kStatusRegressed) {
      EXPECT_NE(result.output.find(refusal("A.ORV", "Daten nach dem Dateiende-Zeichen Strg+Z")),
                std::string::npos)
          << c.name << result.output;
    }
  }
}

TEST_F(Guarantee, LineEndingInALoneLineFeedIsRepaired) {
  // The sorter writes the line "a" LF with CR LF: read back, it runs into
  // the next line, and the repaired log keeps that form. Sorted last, it
  // runs on through its own CR LF, which linedrop writes once more.
  const std::pair<std::string, std::string> cases[] = {
      {crlfLines({kStampB + " b"}) + kStampA + " a\n", kStampA + " a\n\r\n" + kStampB + " b\r\n"},
      {crlfLines({kStampB + " b", kStampA + " a"}) + kStampC + " c\n",
       crlfLines({kStampA + " a", kStampB + " b"}) + kStampC + " c\n\r\n\r\n"},
  };
  for (const auto& [content, expected] : cases) {
    writeFile(log("A.ORV"), content);
    auto result = runLogsan();
    EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), expected);
  }
}

TEST_F(Guarantee, RepairedLogKeepsItsOwner) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "giving a file to another user needs root";
  if (::chown(log("A.ORV").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "user 65534 is not known here";
  ::chmod(log("A.ORV").c_str(), 0604);
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  struct stat st {};
  ASSERT_EQ(::stat(log("A.ORV").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(Guarantee, OnlyRegularLogFilesFromTheListingAreChecked) {
  // A name with a CR in it is never listed: its line would split into two
  // names, one of them a file that is no log.
  const std::string notes = crlfLines({"b", "a"});
  writeFile(log("notes.txt"), notes);
  writeFile(log("notes.txt\ra.orv"), notes);
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusTrouble);
  EXPECT_EQ(readFile(log("notes.txt")), notes);
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  EXPECT_NE(result.output.find(cp850("Die Liste logsan.tmp ist unvollständig: 1 .orv-Datei(en) "
                                     "des Ordners fehlen darin.\r\n")),
            std::string::npos)
      << result.output;

  // A listing of any other interpreter is held to the same rule.
  fs::create_symlink("notes.txt", log("link.orv"));
  writeFile(log("A.ORV"), original);
  auto foreign = runWith(installInterpreter(
      "case \"$line\" in dir*) printf 'A.ORV\\r\\nlink.orv\\r\\nnotes.txt\\r\\nz.orv\\r\\n' "
      ">logsan.tmp; exit 0;; esac\nexec \"$doscmd\" \"$@\""));
  EXPECT_EQ(foreign.exitStatus, kStatusTrouble);
  EXPECT_EQ(readFile(log("notes.txt")), notes);
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  for (const char* name : {"link.orv", "notes.txt"}) {
    EXPECT_NE(foreign.output.find("\r\n" + std::string(name) +
                                  cp850(" übergangen (keine reguläre .orv-Datei).\r\n")),
              std::string::npos)
        << foreign.output;
  }
}

TEST_F(Guarantee, PlantedLinksAreNeverWrittenThrough) {
  struct Case {
    const char* link;
    std::string reason; // empty: the listing fails
  };
  const Case cases[] = {
      {"seqlin.out", "seqlin.out: keine reguläre Datei"},
      {"LINEDROP.inp", "Ergebnis von linedrop unvollständig"},
      {"LINEDROP.out", "Ergebnis von linedrop unvollständig"},
      {"logsan.tmp", ""},
  };
  testing_support::ScopedTempDir elsewhere;
  for (const auto& c : cases) {
    const std::string outside = elsewhere.file(c.link);
    writeFile(outside, "outside\r\n");
    writeFile(log("A.ORV"), original);
    fs::remove(log(c.link));
    fs::create_symlink(outside, log(c.link));
    auto result = runLogsan();
    // A refused repair leaves the log going backwards; a listing that
    // cannot be made ends the run.
    EXPECT_EQ(result.exitStatus, c.reason.empty() ? kStatusTrouble : kStatusRegressed) << c.link;
    EXPECT_EQ(readFile(outside), "outside\r\n") << c.link;
    EXPECT_EQ(readFile(log("A.ORV")), original) << c.link;
    EXPECT_TRUE(fs::is_symlink(log(c.link))) << c.link;
    if (!c.reason.empty()) {
      EXPECT_NE(result.output.find(refusal("A.ORV", c.reason)), std::string::npos)
          << c.link << result.output;
    }
    fs::remove(log(c.link));
  }
}

TEST_F(Guarantee, PlantedFifosAreRefusedAtOnce) {
  // A work file of the repair refuses the repair; the listing and the
  // report file end the run.
  const std::pair<const char*, int> cases[] = {{"seqlin.out", kStatusRegressed},
                                               {"logsan.tmp", kStatusTrouble},
                                               {"LINEDROP.out", kStatusRegressed},
                                               {"logsan.err", kStatusTrouble}};
  for (const auto& [fifo, expected] : cases) {
    writeFile(log("A.ORV"), original);
    fs::remove(log(fifo));
    ASSERT_EQ(::mkfifo(log(fifo).c_str(), 0600), 0);
    testing_support::RunOptions options;
    options.directory = logs.path();
    options.environment["COMSPEC"] = std::nullopt;
    auto logsan = testing_support::start(tools.file("logsan"), options);
    auto status = logsan->waitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << fifo << ": logsan waits";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == expected) << fifo << ": " << *status;
    EXPECT_EQ(readFile(log("A.ORV")), original) << fifo;
    fs::remove(log(fifo));
  }
}

TEST_F(Guarantee, ListingCutShortIsNoCleanRun) {
  // A name with a Ctrl-Z would end the listing where it stands.
  writeFile(log("B.ORV"), crlfLines({kStampA, kStampB}));
  writeFile(log("\x1A.orv"), crlfLines({kStampB, kStampA}));
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusTrouble);
  EXPECT_EQ(result.output.substr(0, logsan_test::consoleHead(3).size()),
            logsan_test::consoleHead(3));
  EXPECT_NE(result.output.find(cp850("Die Liste logsan.tmp ist unvollständig: 1 .orv-Datei(en) "
                                     "des Ordners fehlen darin.\r\n")),
            std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
}

TEST_F(Guarantee, ListingOnAFullDiskIsNoCleanRun) {
  testing_support::SmallDisk disk;
  std::string folder = logs.file("disk");
  if (!disk.mount(folder, "1m"))
    GTEST_SKIP() << "mounting a small file system needs root";
  for (int i = 0; i < 500; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/log-file-with-a-long-name-%04d.orv", folder.c_str(), i);
    writeFile(name, "");
  }
  // The run log has a block of its own already; the listing finds two free.
  writeFile(folder + "/logsan.log", "\r\n");
  {
    std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    fs::resize_file(folder + "/filler", fs::file_size(folder + "/filler") - 8192);
  }
  testing_support::RunOptions options;
  options.directory = folder;
  options.stdoutFile = logs.file("stdout.txt");
  options.environment["COMSPEC"] = std::nullopt;
  auto result = testing_support::run(tools.file("logsan"), options);
  EXPECT_EQ(result.exitStatus, kStatusTrouble) << result.output;
  EXPECT_NE(result.output.find(cp850("Die Liste logsan.tmp ist unvollständig: ")),
            std::string::npos)
      << result.output;
}

TEST_F(Guarantee, BreakBetweenTheStepsOfARepair) {
  struct Case {
    const char* step; // the command after which the break arrives
    std::string after;
  };
  const Case cases[] = {
      {"seqlin.exe", original},
      {"call", original},
      {"copy\\ linedrop.out", repaired}, // the copy is judged before the run ends
  };
  for (const auto& c : cases) {
    writeFile(log("A.ORV"), original);
    fs::remove(log("LINEDROP.out"));
    auto result = runWith(installInterpreter("\"$doscmd\" \"$@\"; status=$?\ncase \"$line\" in " +
                                             std::string(c.step) +
                                             "*) kill -TERM $PPID;; esac\nexit $status"));
    EXPECT_EQ(result.signal, SIGTERM) << c.step << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), c.after) << c.step;
    EXPECT_TRUE(result.output.ends_with("*Unterbrochen*")) << c.step << result.output;
    EXPECT_EQ(fileExists(log("LINEDROP.out")), std::string(c.step) != "seqlin.exe") << c.step;
  }
}

TEST_F(Guarantee, InterpreterIsNeverGuessedWithoutProc) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "hiding /proc needs root";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's run-time needs /proc";
#endif
  // A program planted in the log folder under the interpreter's name.
  installStandIn("marker", "");
  writeFile(log("doscmd"), "#!/bin/sh\ntouch planted-ran\n");
  testing_support::makeExecutable(log("doscmd"));
  std::string program = tools.file("logsan");
  std::string output = logs.file("stdout.txt");
  pid_t child = ::fork();
  if (child == 0) {
    // In a mount namespace of its own, /proc is hidden under an empty file
    // system; the rest of the machine sees nothing of it.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || ::chdir(logs.path().c_str()) != 0)
      ::_exit(90);
    std::FILE* out = std::freopen(output.c_str(), "wb", stdout);
    if (!out)
      ::_exit(91);
    ::unsetenv("COMSPEC");
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(92);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 90)
    GTEST_SKIP() << "this process may not make a mount namespace of its own";
  ASSERT_LT(WEXITSTATUS(status), 90) << "could not hide /proc";
  EXPECT_EQ(WEXITSTATUS(status), kStatusTrouble);
  EXPECT_FALSE(fileExists(log("planted-ran")));
  EXPECT_NE(readFile(output).find(cp850("Unzulässiger Funktionsaufruf in Zeile")),
            std::string::npos)
      << readFile(output);
}

} // namespace
