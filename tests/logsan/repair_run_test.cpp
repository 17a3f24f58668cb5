// Repairs by the real programs, and every way a step of a repair can fail:
// a log file is replaced only by its complete, correct repair.

#include "logsan_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace {

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

const std::string kStampA = "2026-03-01 10:00:00";
const std::string kStampB = "2026-03-01 10:00:01";
const std::string kStampC = "2026-03-01 10:00:02";

std::string refusal(const std::string& name, const std::string& reason) {
  return name + " nicht repariert (" + cp850(reason) + "), die Datei bleibt " +
         cp850("unverändert.") + "\r\n";
}

class RepairRun : public logsan_test::LogsanRun {
public:
  // A.ORV with regressions and repeated lines; Z.ORV sorts last.
  void SetUp() override {
    writeFile(log("A.ORV"), original);
    writeFile(log("Z.ORV"), crlfLines({kStampC, kStampA}));
  }
  const std::string original =
      crlfLines({kStampB + " b", kStampA + " a", kStampB + " b", kStampC + " c", kStampA + " a"});
  const std::string repaired = crlfLines({kStampA + " a", kStampB + " b", kStampC + " c"});
};

TEST_F(RepairRun, RepairsEveryFileButTheLastAndKeepsPermissions) {
  writeFile(log("B.ORV"), crlfLines({kStampC, kStampB, kStampA, kStampA}));
  ::chmod(log("A.ORV").c_str(), 0640);
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, 0) << result.output;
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
  const char* name;
  // Prepares the fault; false when this machine cannot make it.
  std::function<bool(RepairRun&)> arrange;
  const char* reason;
};

void PrintTo(const FaultCase& fault, std::ostream* os) { *os << fault.name; }

class FailingStep : public RepairRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailingStep, LeavesTheLogFileUnchanged) {
  if (!GetParam().arrange(*this))
    GTEST_SKIP() << "this file system cannot make a file read-only for root";
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(readFile(log("A.ORV")), original);
  EXPECT_NE(result.output.find(refusal("A.ORV", GetParam().reason)), std::string::npos)
      << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingStep,
    ::testing::Values(
        FaultCase{"SorterMissing",
                  [](RepairRun& scene) { return std::filesystem::remove(scene.tools.file("seqlin")); },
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
                  [](RepairRun& scene) { return std::filesystem::remove(scene.tools.file("linedrop")); },
                  "Ergebnis von linedrop unvollständig"},
        FaultCase{"StaleWorkFileThatCannotBeReplaced",
                  [](RepairRun& scene) {
                    writeFile(scene.log("LINEDROP.inp"), crlfLines({"stale"}));
                    return testing_support::makeReadOnly(scene.log("LINEDROP.inp"));
                  },
                  "Ergebnis von linedrop unvollständig"},
        FaultCase{"FilterOutputReadOnly",
                  [](RepairRun& scene) {
                    writeFile(scene.log("LINEDROP.out"), crlfLines({"stale"}));
                    return testing_support::makeReadOnly(scene.log("LINEDROP.out"));
                  },
                  "Ergebnis von linedrop unvollständig"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(RepairRun, LogAppendedWhileTheRepairRuns) {
  std::filesystem::rename(tools.file("seqlin"), tools.file("real-seqlin"));
  installStandIn("seqlin", "printf 'late\\r\\n' >> A.ORV\nexec \"$(dirname \"$0\")/real-seqlin\"");
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(readFile(log("A.ORV")), original + "late\r\n");
  EXPECT_NE(result.output.find("A.ORV nicht repariert ("), std::string::npos) << result.output;
}

} // namespace
