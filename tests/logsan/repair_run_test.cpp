// Repairs by the real programs, and every way a step of a repair can fail:
// a log file is replaced only by its complete, correct repair.

#include "tests/logsan/logsan_fixture.h"
#include "tests/support/small_disk.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>

namespace {

using logsan_test::kStatusClean;
using logsan_test::kStatusRegressed;

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::kStampA;
using logsan_test::kStampB;
using logsan_test::kStampC;
using logsan_test::refusal;

class RepairRun : public logsan_test::RepairFolder {};

TEST_F(RepairRun, RepairsEveryFileButTheLastAndKeepsPermissions) {
  writeFile(log("B.ORV"), crlfLines({kStampC, kStampB, kStampA, kStampA}));
  ::chmod(log("A.ORV").c_str(), 0640);
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  EXPECT_EQ(readFile(log("B.ORV")), crlfLines({kStampA, kStampB, kStampC}));
  EXPECT_EQ(readFile(log("Z.ORV")), crlfLines({kStampC, kStampA}));
  struct stat st {};
  ::stat(log("A.ORV").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The second repair overwrote the work files of the first.
  EXPECT_EQ(readFile(log("LINEDROP.out")), crlfLines({kStampA, kStampB, kStampC}));
  // The commands' output stands between the regression lines and the next name.
  std::size_t lastRegression = result.output.find(kStampA + " < " + kStampC + "\r\n");
  std::size_t copied = result.output.find("        1 Datei(en) kopiert.\r\n");
  std::size_t next = result.output.find("B.ORV ");
  ASSERT_NE(copied, std::string::npos) << result.output;
  EXPECT_LT(lastRegression, result.output.find("LINEDROP - Entfernt doppelte Zeilen."));
  EXPECT_LT(copied, next);
}

struct FaultCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique in its suite.
  const char* name;
  // Prepares the fault; false when this machine cannot make it.
  std::function<bool(RepairRun&)> arrange;
  const char* reason;
};

// googletest finds this overload through the type's namespace and prints the name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const FaultCase& fault, std::ostream* os) {
  *os << fault.name;
}

// The fixture itself is handed to the case's arrange, which changes the tools and log folders
// before logsan starts.
class FailingStep : public RepairRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailingStep, LeavesTheLogFileUnchanged) {
  if (!GetParam().arrange(*this))
    GTEST_SKIP() << "making a file immutable needs root and a file system that takes flags";
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusRegressed);
  EXPECT_EQ(readFile(log("A.ORV")), original);
  EXPECT_NE(result.output.find(refusal("A.ORV", GetParam().reason)), std::string::npos)
      << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingStep,
    ::testing::Values(FaultCase{"SorterMissing",
                                [](RepairRun& scene) {
                                  return std::filesystem::remove(scene.tools.file("seqlin"));
                                },
                                "Sortierung unvollständig"},
                      FaultCase{"SorterStopsHalfWay",
                                [](RepairRun& scene) {
                                  scene.installStandIn("seqlin", "head -n 2\nexit 1");
                                  return true;
                                },
                                "Sortierung unvollständig"},
                      FaultCase{"SorterWritesNothingWithStaleFilterOutput",
                                [](RepairRun& scene) {
                                  scene.installStandIn("seqlin", "exit 0");
                                  writeFile(scene.log("LINEDROP.out"), scene.repaired);
                                  return true;
                                },
                                "Sortierung unvollständig"},
                      FaultCase{"FilterMissing",
                                [](RepairRun& scene) {
                                  return std::filesystem::remove(scene.tools.file("linedrop"));
                                },
                                "Ergebnis von linedrop unvollständig"},
                      FaultCase{"StaleWorkFileThatCannotBeReplaced",
                                [](RepairRun& scene) {
                                  writeFile(scene.log("LINEDROP.inp"), crlfLines({"stale"}));
                                  return testing_support::runningAsRoot() &&
                                         testing_support::makeReadOnly(scene.log("LINEDROP.inp"));
                                },
                                "Ergebnis von linedrop unvollständig"},
                      FaultCase{"FilterOutputImmutable",
                                [](RepairRun& scene) {
                                  writeFile(scene.log("LINEDROP.out"), crlfLines({"stale"}));
                                  return testing_support::runningAsRoot() &&
                                         testing_support::makeReadOnly(scene.log("LINEDROP.out"));
                                },
                                "Ergebnis von linedrop unvollständig"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(RepairRun, LogAppendedWhileTheRepairRuns) {
  std::filesystem::rename(tools.file("seqlin"), tools.file("real-seqlin"));
  installStandIn("seqlin", "printf 'late\\r\\n' >> A.ORV\nexec \"$(dirname \"$0\")/real-seqlin\"");
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusRegressed);
  EXPECT_EQ(readFile(log("A.ORV")), original + "late\r\n");
  EXPECT_NE(result.output.find("A.ORV nicht repariert ("), std::string::npos) << result.output;
}

// A disk that fills up at one step of a repair, after the repair found
// room for all of it: another program takes the room at that moment. The
// stand-in interpreter fills the disk before it runs the step's command,
// leaving that step only part of the room it needs.
struct DiskCase {
  const char* name;
  // The command before which the disk fills, a shell pattern.
  const char* command;
  // The room left for it, in units of the log's size L and the repaired
  // size D.
  double logs;
  double repaired;
  const char* reason;
  // What the step that found the disk full says on the console.
  const char* evidence;
  // Whether the work files hold the repair's lines afterwards: a step
  // before the copy leaves no partly written work file behind.
  bool workFilesKept;
};

void PrintTo(const DiskCase& disk, std::ostream* os) {
  *os << disk.name;
}

class FullDisk : public logsan_test::LogsanRun, public ::testing::WithParamInterface<DiskCase> {
protected:
  // A member of the derived class is destroyed before the base's folders, so the disk goes before
  // the folder it is mounted in.
  testing_support::SmallDisk disk;
};

// 4000 lines of 64 bytes, every fourth one twice; the first line stands
// last, the one regression.
std::string logOfFourThousandLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    char line[65];
    std::snprintf(line, sizeof line, "2026-03-01 %02d:%02d:%02d entry %038d", i / 3600 % 24,
                  i / 60 % 60, i % 60, i);
    lines.emplace_back(line);
    if (i % 3 == 0)
      lines.emplace_back(line);
  }
  std::string content;
  for (std::size_t i = 1; i <= lines.size(); ++i)
    content += lines[i % lines.size()] + "\r\n";
  return content;
}

TEST_P(FullDisk, LeavesTheLogFileUnchanged) {
  const std::string content = logOfFourThousandLines();
  const double logKiB = static_cast<double>(content.size()) / 1024;
  const double repairedKiB = 3000.0 * 64 / 1024;
  // Room for the whole repair, beside the log and its neighbour.
  std::string folder = logs.file("disk");
  if (!disk.mount(folder, std::to_string(static_cast<int>(6 * logKiB + 64)) + "k"))
    GTEST_SKIP() << "mounting a small file system needs root";
  writeFile(folder + "/A.ORV", content);
  writeFile(folder + "/Z.ORV", "z\r\n");
  const int leftKiB =
      static_cast<int>(GetParam().logs * logKiB + GetParam().repaired * repairedKiB);

  testing_support::RunOptions options;
  options.directory = folder;
  options.stdoutFile = logs.file("stdout.txt");
  options.environment["COMSPEC"] = installInterpreter(
      "case \"$line\" in " + std::string(GetParam().command) +
      ") free=$(df -k --output=avail . | tail -n 1)\n"
      "  dd if=/dev/zero of=filler bs=1k count=$((free - " +
      std::to_string(leftKiB) + ")) 2>/dev/null;; esac\nexec \"$doscmd\" \"$@\"");
  auto result = testing_support::run(tools.file("logsan"), options);
  EXPECT_EQ(result.exitStatus, kStatusRegressed);
  EXPECT_TRUE(readFile(folder + "/A.ORV") == content);
  EXPECT_NE(result.output.find(refusal("A.ORV", GetParam().reason)), std::string::npos)
      << result.output;
  // The evidence is on the console, or among the own texts on standard error.
  const std::string& evidence = GetParam().evidence;
  EXPECT_TRUE(result.output.find(cp850(evidence)) != std::string::npos ||
              result.errors.find(testing_support::ownText(evidence)) != std::string::npos)
      << result.output << result.errors;
  for (const char* name : {"seqlin.out", "LINEDROP.inp", "LINEDROP.out"}) {
    if (fileExists(folder + "/" + name)) {
      EXPECT_EQ(readFile(folder + "/" + name).empty(), !GetParam().workFilesKept) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FullDisk,
    ::testing::Values(
        DiskCase{"AtTheSort", "seqlin*", 0.4, 0, "Sortierung unvollständig", "seqlin:", false},
        DiskCase{"AtTheStagingCopy", "copy\\ \\\"seqlin.out\\\"*", 0.4, 0,
                 "Ergebnis von linedrop unvollständig", "nach LINEDROP.inp fehlgeschlagen.", false},
        DiskCase{"AtTheFilter", "copy\\ \\\"seqlin.out\\\"*", 1, 0.5,
                 "Ergebnis von linedrop unvollständig", "Diskette/Festplatte voll", false},
        DiskCase{"AtTheFinalCopy", "copy\\ linedrop.out*", 0, 0.5, "Kopie fehlgeschlagen",
                 "Nicht genügend Speicherplatz auf dem Datenträger", true}),
    [](const ::testing::TestParamInfo<DiskCase>& param) { return std::string(param.param.name); });

TEST_F(RepairRun, RepairThatWouldNotFitIsRefusedBeforeItWritesAnything) {
  testing_support::SmallDisk disk;
  const std::string content = logOfFourThousandLines();
  // Room for the log and two copies of it, not for the four of a repair.
  std::string folder = logs.file("disk");
  if (!disk.mount(folder, std::to_string(content.size() * 3 / 1024 + 16) + "k"))
    GTEST_SKIP() << "mounting a small file system needs root";
  writeFile(folder + "/A.ORV", content);
  writeFile(folder + "/Z.ORV", "z\r\n");
  testing_support::RunOptions options;
  options.directory = folder;
  options.stdoutFile = logs.file("stdout.txt");
  options.environment["COMSPEC"] = std::nullopt;
  auto result = testing_support::run(tools.file("logsan"), options);
  EXPECT_EQ(result.exitStatus, kStatusRegressed);
  EXPECT_TRUE(readFile(folder + "/A.ORV") == content);
  std::string needed = std::to_string(content.size() * 4);
  for (std::size_t at = needed.size(); at > 3; at -= 3)
    needed.insert(at - 3, ".");
  std::regex refused(cp850("A.ORV nicht repariert \\(zu wenig Platz auf dem Datenträger: nötig ") +
                     needed + " Bytes, frei [0-9.]+ Bytes\\), die Datei bleibt " +
                     cp850("unverändert") + "\\.\r\n");
  EXPECT_TRUE(std::regex_search(result.output, refused)) << result.output;
  for (const char* name : {"seqlin.out", "LINEDROP.inp", "LINEDROP.out"})
    EXPECT_FALSE(fileExists(folder + "/" + name)) << name;

  // A sort beyond the sorter's budget needs the log's size once more in
  // the folder for temporary files.
  testing_support::SmallDisk temporary;
  ASSERT_TRUE(temporary.mount(logs.file("tmp"), "64k"));
  std::string large;
  while (large.size() <= std::size_t{17} << 20)
    large += content;
  writeFile(log("A.ORV"), large);
  writeFile(log("Z.ORV"), "z\r\n");
  options.directory = logs.path();
  options.environment["TMPDIR"] = logs.file("tmp");
  options.environment["SEQLIN_MEMORY"] = "16M";
  auto spilling = testing_support::run(tools.file("logsan"), options);
  EXPECT_EQ(spilling.exitStatus, kStatusRegressed);
  EXPECT_NE(spilling.output.find(
                cp850("A.ORV nicht repariert (zu wenig Platz in " + logs.file("tmp") + ": nötig ")),
            std::string::npos)
      << spilling.output;
  EXPECT_TRUE(readFile(log("A.ORV")) == large);
}

} // namespace
