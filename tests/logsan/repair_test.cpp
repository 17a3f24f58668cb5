/*
 * Runs logsan::repairFile inside the test process, with a runner that plays the sort, filter and
 * copy commands by editing files in the current folder. A test replaces one of these steps with a
 * fault, calls the repair, and then checks the commands it asked for, the bytes of the log and the
 * whole console text. The steps hand their data on through seqlin.out and LINEDROP.out, so they
 * depend on running in that order. Other tests cover refusals that come before any command, and a
 * break that arrives before the log is read.
 */
#include "logsan/repair.h"

#include "tests/logsan/logsan_fixture.h"

#include "common/host/signals.h"
#include "common/tool_frame.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace {

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::writeFile;

// Unsorted, with a and b twice, so that both steps have work: sorted it is a, a, b, b, c, and
// without the repeats a, b, c.
const std::string kLog = crlfLines({"b", "a", "b", "c", "a"});
const std::string kRepaired = crlfLines({"a", "b", "c"});

// Expects every line, the last too, to end in CR LF. For "a\r\nb\r\n" start goes 0, 3, 6 and the
// loop stops at the size, 6; an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The inverse of linesOf: the last line gets its CR LF too, and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines)
    text += l + "\r\n";
  return text;
}

// Carries out the repair commands in the test process, each step replaceable
// by a fault.
class ScriptedRunner final : public logsan::CommandRunner {
public:
  explicit ScriptedRunner(std::string name) : name_(std::move(name)) {}
  // The step is chosen by how many commands have come so far, not by their text; the command is
  // recorded first, so the first one counts as 1. The outcome returned is the same whatever the
  // step did, so a fault shows only in the files.
  rt::CommandOutcome run(std::string_view commandLine, rt::Place) override {
    commands.emplace_back(commandLine);
    switch (commands.size()) {
    case 1:
      sort();
      break;
    case 2:
      filter();
      break;
    default:
      copy();
      break;
    }
    return {};
  }
  // The file names are relative, so the test's folder has to be the current one.
  std::function<void()> sort = [this] {
    auto lines = linesOf(readFile(name_));
    std::sort(lines.begin(), lines.end());
    writeFile("seqlin.out", joined(lines));
  };
  // std::unique drops a line only when it equals the one just before it, so this relies on
  // seqlin.out being sorted.
  std::function<void()> filter = [] {
    auto lines = linesOf(readFile("seqlin.out"));
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    writeFile("LINEDROP.out", joined(lines));
  };
  std::function<void()> copy = [this] { writeFile(name_, readFile("LINEDROP.out")); };
  std::vector<std::string> commands;

private:
  std::string name_;
};

class Repair : public logsan_test::InFolder {
protected:
  void SetUp() override { writeFile(file("A.ORV"), kLog); }
  // The complete console text of a refusal, in code page 850: the tests compare it for equality,
  // so any further output fails them.
  std::string refusal(const std::string& reason) {
    return "A.ORV nicht repariert (" + cp850(reason) + "), die Datei bleibt " +
           cp850("unverändert.") + "\r\n";
  }
};

TEST_F(Repair, RunsTheThreeCommandsWithTheNameQuoted) {
  ScriptedRunner runner("A.ORV");
  EXPECT_EQ(logsan::repairFile("A.ORV", runner), logsan::RepairOutcome::Repaired);
  EXPECT_EQ(runner.commands, (std::vector<std::string>{"seqlin.exe <\"A.ORV\" >seqlin.out",
                                                       "call linedrop.exe seqlin.out",
                                                       "copy linedrop.out \"A.ORV\""}));
  EXPECT_EQ(readFile(file("A.ORV")), kRepaired);
  EXPECT_EQ(console(), "");
}

TEST_F(Repair, EveryFaultLeavesTheLogFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(ScriptedRunner&)> fault;
    // 2 when the repair is refused before the copy, 3 when the copy itself failed. A sorter fault
    // gives 2 as well, because the filter still runs before the refusal.
    std::size_t commandsRun;
    const char* reason;
    std::string logAfter;
  };
  const std::string appended = kLog + "z\r\n";
  const Case cases[] = {
      {"sorter wrote half",
       [](ScriptedRunner& r) { r.sort = [] {
                                 // The filter then makes a plausible "a" out of this, yet the
                                 // reason has to name the sort.
                                 writeFile("seqlin.out", crlfLines({"a", "a"}));
                               }; },
       2, "Sortierung unvollständig", kLog},
      {"sorter missing, stale output",
       [](ScriptedRunner& r) { r.sort = [] {
                                 writeFile("seqlin.out", crlfLines({"x", "y"}));
                               }; },
       2, "Sortierung unvollständig", kLog},
      {"sorter output not sorted",
       [](ScriptedRunner& r) { r.sort = [] { writeFile("seqlin.out", kLog); }; }, 2,
       "Sortierung unvollständig", kLog},
      {"filter missing, stale output",
       [](ScriptedRunner& r) { r.filter = [] { writeFile("LINEDROP.out", crlfLines({"old"})); }; },
       2, "Ergebnis von linedrop unvollständig", kLog},
      {"filter stopped half-way",
       [](ScriptedRunner& r) {
         r.filter = [] { writeFile("LINEDROP.out", crlfLines({"a", "b"})); };
       },
       2, "Ergebnis von linedrop unvollständig", kLog},
      {"filter added a line",
       [](ScriptedRunner& r) {
         r.filter = [] { writeFile("LINEDROP.out", crlfLines({"a", "b", "c", "d"})); };
       },
       2, "Ergebnis von linedrop unvollständig", kLog},
      {"filter output lost its last line end",
       [](ScriptedRunner& r) { r.filter = [] { writeFile("LINEDROP.out", "a\r\nb\r\nc"); }; }, 2,
       "Ergebnis von linedrop unvollständig", kLog},
      {"filter left the repeats",
       [](ScriptedRunner& r) {
         // The right lines in the right order, but a and b still stand there twice.
         r.filter = [] { writeFile("LINEDROP.out", readFile("seqlin.out")); };
       },
       2, "Ergebnis von linedrop unvollständig", kLog},
      {"log appended during the repair",
       [&](ScriptedRunner& r) {
         // Taken by value before r.filter is replaced, so the wrapper can still run the ordinary
         // filter. Both work files come out right; the log alone has grown since it was sorted,
         // and copying would lose the line z.
         auto filter = r.filter;
         r.filter = [filter, &appended] {
           filter();
           writeFile("A.ORV", appended);
         };
       },
       2, "Datei während der Reparatur geändert", appended},
      {"copy failed", [](ScriptedRunner& r) { r.copy = [] {}; }, 3, "Kopie fehlgeschlagen", kLog},
      // Each of the next keeps the number and the lengths of the pieces or
      // bytes: only their hashes tell them from the right ones.
      {"sorter changed one byte",
       [](ScriptedRunner& r) {
         r.sort = [] { writeFile("seqlin.out", crlfLines({"a", "a", "b", "b", "d"})); };
       },
       2, "Sortierung unvollständig", kLog},
      {"sorter moved a byte to another line",
       [](ScriptedRunner& r) {
         // Still five lines in sorted order with five bytes of text between them, as in a, a, b,
         // b, c.
         r.sort = [] { writeFile("seqlin.out", crlfLines({"", "a", "a", "bb", "c"})); };
       },
       2, "Sortierung unvollständig", kLog},
      {"filter changed one byte",
       [](ScriptedRunner& r) {
         r.filter = [] { writeFile("LINEDROP.out", crlfLines({"a", "b", "d"})); };
       },
       2, "Ergebnis von linedrop unvollständig", kLog},
      {"filter swapped two lines",
       [](ScriptedRunner& r) {
         // Every expected line is there once, so only the order gives the fault away.
         r.filter = [] { writeFile("LINEDROP.out", crlfLines({"b", "a", "c"})); };
       },
       2, "Ergebnis von linedrop unvollständig", kLog},
  };
  for (const auto& c : cases) {
    // The case before may have left another log behind, and console() is compared whole, so both
    // start afresh.
    writeFile(file("A.ORV"), kLog);
    sink.clear();
    ScriptedRunner runner("A.ORV");
    c.fault(runner);
    EXPECT_EQ(logsan::repairFile("A.ORV", runner), logsan::RepairOutcome::Refused) << c.name;
    EXPECT_EQ(runner.commands.size(), c.commandsRun) << c.name;
    EXPECT_EQ(readFile(file("A.ORV")), c.logAfter) << c.name;
    EXPECT_EQ(console(), refusal(c.reason)) << c.name;
  }
}

TEST_F(Repair, FileOfOtherBytesAtTheNameIsNeverTakenForTheRepair) {
  // Of the right size, one byte off; not the bytes the copy was to take.
  ScriptedRunner runner("A.ORV");
  // The rename puts a different file at the log's name instead of writing into the old one. The
  // repair must leave that file alone and keep the original beside it, under a name that starts
  // with A.ORV.original-.
  runner.copy = [this] {
    writeFile(file("new.tmp"), crlfLines({"a", "b", "d"}));
    std::filesystem::rename(file("new.tmp"), file("A.ORV"));
  };
  EXPECT_EQ(logsan::repairFile("A.ORV", runner), logsan::RepairOutcome::Refused);
  EXPECT_EQ(readFile(file("A.ORV")), crlfLines({"a", "b", "d"}));
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with("A.ORV.original-"))
      kept.push_back(entry.path().string());
  // Ends the test unless there is exactly one, since front() of an empty vector is undefined.
  ASSERT_EQ(kept.size(), 1u) << console();
  EXPECT_EQ(readFile(kept.front()), kLog);
}

// None of these files exists, yet the reason is the name and not an unreadable file: the name is
// checked before the log is opened. In the last one the hex escape ends at the dot; a hex digit
// there would become part of it.
TEST_F(Repair, NameThatCannotBeQuotedRunsNothing) {
  for (std::string name : {"A\".ORV", "A\tB.ORV", "A\x01.ORV"}) {
    ScriptedRunner runner(name);
    sink.clear();
    EXPECT_EQ(logsan::repairFile(name, runner), logsan::RepairOutcome::Refused);
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_EQ(console(), name + " nicht repariert (" +
                             cp850("Name nicht in Anführungszeichen darstellbar") +
                             "), die Datei bleibt " + cp850("unverändert.") + "\r\n");
  }
}

TEST_F(Repair, LogThatCannotBeOpenedRunsNothing) {
  // SetUp creates A.ORV only.
  ScriptedRunner runner("B.ORV");
  EXPECT_EQ(logsan::repairFile("B.ORV", runner), logsan::RepairOutcome::Refused);
  EXPECT_TRUE(runner.commands.empty());
  EXPECT_EQ(console(), "B.ORV nicht repariert (Datei nicht lesbar), die Datei bleibt " +
                           cp850("unverändert.") + "\r\n");
}

TEST_F(Repair, BreakWhileTheLogIsReadRunsNoStep) {
  ScriptedRunner runner("A.ORV");
  // The statement runs in a child process, so neither the handlers nor the signal touch the test
  // process. The folder is shared, which lets the checks below see what the child did. If the
  // repair ignored the break, the child would reach the end of the statement and the test would
  // fail.
  EXPECT_EXIT(
      {
        host::installBreakHandlers();
        std::raise(SIGTERM);
        // The break unwinds the repair before it could return, to the frame
        // that ends the process by its signal.
        static_cast<void>(rt::runTool("", [&] {
          static_cast<void>(logsan::repairFile("A.ORV", runner));
          return 0;
        }));
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fileExists(file("seqlin.out")));
  EXPECT_EQ(readFile(file("A.ORV")), kLog);
}

} // namespace
