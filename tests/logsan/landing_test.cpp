// The copy that ends a repair against what others do to the log's name and
// bytes at the same time: another program's file renamed onto it, an edit
// in place with its time set back, a writer that keeps appending, and a
// wait for the copy that fails. The log is replaced only by its verified
// result; the original goes back only over the copy's own result; no other
// program's file and no written line is lost.

#include "tests/logsan/logsan_fixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using logsan_test::kStatusRegressed;

namespace fs = std::filesystem;

using testing_support::cp850;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::refusal;

const std::string kChanged = "Datei während der Reparatur geändert";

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
  // A log large enough that putting it back takes a while, and a writer
  // that goes on appending while the copy runs, while the original goes
  // back, and after.
  std::string large = original;
  for (int i = 0; i < 200000; ++i)
    large += logsan_test::kStampC + " entry " + std::to_string(i) + " of a large log\r\n";
  writeFile(log("A.ORV"), large);
  auto result = runWith(aroundTheCopy(
      "( i=1000; while [ $i -lt 2000 ]; do printf 'late %d\\r\\n' $i >>A.ORV; i=$((i+1)); "
      "sleep 0.002; done; : >writer.done ) </dev/null >/dev/null 2>&1 &\n"
      "sleep 0.05\n"
      "exec \"$doscmd\" \"$@\""));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!testing_support::fileExists(log("writer.done")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string late;
  for (int i = 1000; i < 2000; ++i)
    late += "late " + std::to_string(i) + "\r\n";
  EXPECT_EQ(result.exitStatus, kStatusRegressed) << result.output;
  EXPECT_TRUE(readFile(log("A.ORV")) == large + late);
  EXPECT_NE(result.output.find(refusal("A.ORV", kChanged)), std::string::npos) << result.output;
}

TEST_F(Landing, FailedWaitForTheCopyStillJudgesItsLanding) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's run-time must be the first library loaded";
#endif
  // The copy lands a wrong file only after a while; logsan's waits fail at
  // once.
  testing_support::RunOptions options;
  options.environment["LD_PRELOAD"] = testing_support::programPath("failing_wait");
  options.environment["COMSPEC"] =
      aroundTheCopy("sleep 0.3\nprintf 'junk\\r\\n' >junk.tmp && mv junk.tmp A.ORV");
  auto result = runLogsan(options);
  EXPECT_EQ(result.exitStatus, kStatusRegressed) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), "junk\r\n");
  std::vector<std::string> kept = keptOriginals();
  ASSERT_EQ(kept.size(), 1u) << result.output;
  EXPECT_EQ(readFile(log(kept.front())), original);
}

} // namespace
