// Faults around a repair that are neither the landing's nor a step's own:
// a flag read that fails, a hang-up or break that the caller ignores, a
// program that holds the log open to write to it, an interpreter that can
// no longer be started. None of them destroys a line, hangs the run or
// passes for a success.

#include "tests/logsan/logsan_fixture.h"
#include "tests/support/preload.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace {

using testing_support::cp850;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::kStatusClean;
using logsan_test::kStatusRegressed;
using logsan_test::refusal;

class Fault : public logsan_test::RepairFolder {};

// The flags of a file, or -1 when they cannot be read.
int flagsOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (fd >= 0)
    ::close(fd);
  return read ? flags : -1;
}

TEST_F(Fault, OnlyAFileSystemWithoutFlagsMeansNoFlags) {
  // The copy's first read of the log's flags fails: with an I/O error the
  // flag would be lost, so the copy fails; the answer of a file system
  // without flags lets it go on.
  struct Case {
    int error;
    int status;
    bool repaired;
  };
  for (const Case& c : {Case{EIO, kStatusRegressed, false}, Case{ENOTTY, kStatusClean, true}}) {
    writeFile(log("A.ORV"), original);
    int flags = flagsOf(log("A.ORV"));
    int fd = ::open(log("A.ORV").c_str(), O_RDONLY | O_CLOEXEC);
    int withFlag = flags | FS_NODUMP_FL;
    bool set = flags >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &withFlag) == 0;
    ::close(fd);
    if (!set)
      GTEST_SKIP() << "this file system keeps no file flags";
    testing_support::RunOptions options;
    options.environment["FAULT_LIBRARY"] = testing_support::preloading("injected_fault");
    options.environment["COMSPEC"] = installInterpreter(
        "case \"$line\" in copy\\ linedrop.out*) LD_PRELOAD=\"$FAULT_LIBRARY\" "
        "INJECTED_FAULT=flags-read:" +
        std::to_string(c.error) + " exec \"$doscmd\" \"$@\";; esac\nexec \"$doscmd\" \"$@\"");
    auto result = runLogsan(options);
    EXPECT_EQ(result.exitStatus, c.status) << c.error << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), c.repaired ? repaired : original) << c.error;
    if (!c.repaired) {
      EXPECT_NE(result.output.find(refusal("A.ORV", "Kopie fehlgeschlagen")), std::string::npos)
          << result.output;
      EXPECT_NE(result.errors.find(testing_support::ownText("Besitzer, Rechte oder Attribute der "
                                                            "Datei lassen sich nicht übertragen "
                                                            "- A.ORV\n")),
                std::string::npos)
          << result.errors;
      EXPECT_NE(flagsOf(log("A.ORV")) & FS_NODUMP_FL, 0) << "the log lost its flag";
    }
  }
}

TEST_F(Fault, SignalTheCallerIgnoredStaysIgnoredInEveryChild) {
  // Started under nohup (SIGHUP), as a job in the background (SIGINT), or
  // with SIGTERM ignored, in a session of its own; while the sorter runs,
  // that signal reaches every process of the session.
  std::string sorter = realProgram("seqlin");
  for (const char* name : {"HUP", "INT", "TERM"}) {
    writeFile(log("A.ORV"), original);
    installStandIn("seqlin", "kill -" + std::string(name) + " 0\nexec \"" + sorter + "\"");
    testing_support::RunOptions options;
    options.directory = logs.path();
    options.arguments = {"-c", "trap '' " + std::string(name) + "; exec setsid \"$0\"",
                         tools.file("logsan")};
    options.environment["COMSPEC"] = std::nullopt;
    auto result = testing_support::run("/bin/sh", options);
    EXPECT_EQ(result.exitStatus, kStatusClean) << name << result.signal << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), repaired) << name;
  }
}

TEST_F(Fault, LogHeldOpenForWritingIsNotRepaired) {
  // A program keeps the log open and writes to it later: a repair would
  // leave it writing into the old file, which no longer has a name.
  int writer = ::open(log("A.ORV").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  auto held = runLogsan();
  EXPECT_EQ(held.exitStatus, kStatusRegressed) << held.output;
  EXPECT_NE(
      held.output.find(refusal("A.ORV", "Datei von einem anderen Programm zum Schreiben geöffnet")),
      std::string::npos)
      << held.output;
  const std::string late = "late\r\n";
  ASSERT_EQ(::write(writer, late.data(), late.size()), static_cast<ssize_t>(late.size()));
  ::close(writer);
  EXPECT_EQ(readFile(log("A.ORV")), original + late);

  writeFile(log("A.ORV"), original);
  auto released = runLogsan();
  EXPECT_EQ(released.exitStatus, kStatusClean) << released.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
}

TEST_F(Fault, InterpreterThatCannotStartDuringARepairRefusesIt) {
  // The interpreter's file is gone after the listing, the sort or the
  // filter: the next step cannot start, and the log stays as it was.
  for (const char* before : {"dir", "seqlin.exe", "call"}) {
    writeFile(log("A.ORV"), original);
    auto result =
        runWith(installInterpreter("\"$doscmd\" \"$@\"; status=$?\ncase \"$line\" in " +
                                   std::string(before) + "*) rm -f \"$0\";; esac\nexit $status"));
    EXPECT_EQ(result.exitStatus, kStatusRegressed) << before << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), original) << before;
    EXPECT_NE(result.output.find(
                  refusal("A.ORV", "Befehlsinterpreter nicht startbar: Datei nicht gefunden")),
              std::string::npos)
        << before << result.output;
    EXPECT_EQ(result.output.find("in Zeile Keine Zeilennummer"), std::string::npos)
        << before << result.output;
  }
}

} // namespace
