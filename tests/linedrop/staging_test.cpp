// The file name on the command line and its staging copy into the work file
// through the command interpreter.

#include "tests/linedrop/linedrop_expectations.h"
#include "tests/linedrop/linedrop_fixture.h"

#include <filesystem>

namespace {

using linedrop_test::banner;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

const std::string kUsage = crlfLines({"", "Keinen Dateinamen gefunden.",
                                      "Syntax: linedrop.exe Dateiname", "Dateiname ohne Blanks."});

// Every test starts with seqlin.out in its folder, a file of three lines whose second repeats the
// first.
class Staging : public linedrop_test::LinedropRun {
protected:
  void SetUp() override { writeFile(file("seqlin.out"), crlfLines({"new", "new", "x"})); }
  // The console after the banner and the "File: " line.
  std::string afterFileLine(const testing_support::RunResult& result, const std::string& shown) {
    std::string head = banner() + "File: " + shown + "\r\n";
    // A failed check here does not stop the test, so the next line still has to cope with output
    // shorter than `head`.
    EXPECT_EQ(result.output.substr(0, head.size()), head);
    // Without the `min`, `substr` would throw on output shorter than `head`; with it the rest is
    // just empty.
    return result.output.substr(std::min(head.size(), result.output.size()));
  }
};

TEST_F(Staging, NameIsCopiedToTheWorkFileAndFiltered) {
  // The name is upper-cased; the file on disk is found in any letter case.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"seqlin.out"}, {"  seqlin.out  "}, {" ", "seqlin.out"}}) {
    // Blanks around the name do not count, whether they come inside one argument or as an argument
    // of their own.
    auto result = runLinedrop(arguments);
    EXPECT_EQ(result.exitStatus, 0);
    // The lines take 5 + 5 + 3 bytes, and 1 more is counted for the file: 14 read. Dropping the
    // second "new" saves 5, which leaves 9.
    EXPECT_EQ(afterFileLine(result, "\"SEQLIN.OUT\""),
              "Start.*.\r\n" + crlfLines({"Zeilen: 3 ", "Mehrfach: 1 ", "Bytes gelesen: 14 ",
                                          "Bytes gespart: 5 ", "Bytes ausgegeben: 9 "}));
    EXPECT_EQ(readFile(file("LINEDROP.inp")), readFile(file("seqlin.out")));
    EXPECT_EQ(readFile(file("LINEDROP.out")), crlfLines({"new", "x"}));
  }
}

TEST_F(Staging, NameIsCopiedAsTyped) {
  // The name is shown upper-cased, but it names the file as it was typed.
  writeFile(file("data.txt"), crlfLines({"lower", "lower"}));
  // This needs a file system that tells letter cases apart. On one that does not, this write would
  // replace the bytes of data.txt and the last check would find "upper".
  writeFile(file("DATA.TXT"), crlfLines({"upper"}));
  auto result = runLinedrop({"data.txt"});
  EXPECT_EQ(result.exitStatus, 0);
  // Called for its check of the "File: " line alone; the rest of the output is not looked at.
  afterFileLine(result, "\"DATA.TXT\"");
  EXPECT_EQ(readFile(file("LINEDROP.out")), crlfLines({"lower"}));
}

TEST_F(Staging, NoCopyFiltersNothing) {
  struct Case {
    std::string argument;
    std::string shown;
  };
  // Apart from the first, these names hold characters that a command interpreter may act on. They
  // have to end as a failed copy, not as a redirection or a pipe. A lone quote is shown as it is,
  // without enclosing quotes.
  const Case cases[] = {
      {"missing.txt", "\"MISSING.TXT\""}, // the copy fails
      {"seqlin.out<x", "\"SEQLIN.OUT<X\""},
      {"seqlin.out>x", "\"SEQLIN.OUT>X\""},
      {"seqlin.out|x", "\"SEQLIN.OUT|X\""},
      {"seq\"lin.out", "\"SEQ\"LIN.OUT\""},
      {"\"", "\""},
  };
  // With files of an earlier run present, a failed copy must not lead to filtering the old work
  // file as if it were the named one.
  for (bool earlierRun : {true, false}) {
    for (const auto& c : cases) {
      // Clears what the case before left; removing a file that is not there is no error.
      std::filesystem::remove(file("LINEDROP.inp"));
      if (earlierRun) {
        writeFile(file("LINEDROP.inp"), crlfLines({"old"}));
        writeFile(file("LINEDROP.out"), crlfLines({"old result"}));
      }
      auto result = runLinedrop({c.argument});
      EXPECT_EQ(result.exitStatus, 1) << c.argument;
      EXPECT_EQ(afterFileLine(result, c.shown),
                "Kopie von " + c.shown + " nach LINEDROP.inp fehlgeschlagen.\r\n")
          << c.argument;
      // The failed copy neither creates a work file nor removes an earlier one.
      EXPECT_EQ(testing_support::fileExists(file("LINEDROP.inp")), earlierRun) << c.argument;
      if (earlierRun) {
        EXPECT_EQ(readFile(file("LINEDROP.inp")), crlfLines({"old"})) << c.argument;
        EXPECT_EQ(readFile(file("LINEDROP.out")), crlfLines({"old result"})) << c.argument;
      }
      // A ">x" taken as a redirection would have created this file.
      EXPECT_FALSE(testing_support::fileExists(file("x"))) << c.argument;
    }
  }
}

TEST_F(Staging, OwnOptionsOnlyAsTheWholeTail) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output; // the start of it
  };
  const Case cases[] = {
      {{"--help"}, testing_support::ownText("Aufruf: linedrop DATEI\n")},
      {{"-h"}, testing_support::ownText("Aufruf: linedrop DATEI\n")},
      {{"--version"}, testing_support::ownText("linedrop 1.0\n(C) Das logsan-Projekt\n")},
  };
  for (const Case& c : cases) {
    auto result = runLinedrop(c.arguments);
    EXPECT_EQ(result.exitStatus, 0) << c.arguments.front();
    EXPECT_TRUE(result.output.starts_with(c.output)) << result.output;
    // The options end the run before the work file is opened, which would create it. This holds
    // only while no run in this folder has copied a file yet, so the runs with names come after
    // the loop.
    EXPECT_FALSE(testing_support::fileExists(file("LINEDROP.inp"))) << c.arguments.front();
  }
  // Any other tail names a file, one called --help too.
  writeFile(file("--help"), crlfLines({"a", "a"}));
  // The path in front makes the tail differ from the option, so it is taken as a name.
  auto named = runLinedrop({"./--help"});
  EXPECT_EQ(named.exitStatus, 0) << named.output;
  EXPECT_EQ(readFile(file("LINEDROP.out")), crlfLines({"a"}));
  // The arguments are joined with a blank into one name, "--help me", which no file here has. The
  // work file of the run before is still there but does not make this run succeed.
  auto longer = runLinedrop({"--help", "me"});
  EXPECT_EQ(longer.exitStatus, 1);
  EXPECT_NE(longer.output.find("Kopie von \"--HELP ME\" nach LINEDROP.inp fehlgeschlagen.\r\n"),
            std::string::npos)
      << longer.output;
}

TEST_F(Staging, CommandOf124BytesRunsAnd125BytesIsRefused) {
  // "copy " + the enclosed name + " LINEDROP.inp >nul": 23 bytes and the name.
  // A name of 99 bytes is enclosed in 101: a command of 124 bytes.
  std::string name99(95, 'A');
  name99 += ".OUT";
  writeFile(file(name99), crlfLines({"long"}));
  auto result = runLinedrop({name99});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(readFile(file("LINEDROP.inp")), crlfLines({"long"}));

  // One byte more: 100 bytes are enclosed in 102, and 23 + 102 = 125. The file is written too, so
  // the refusal cannot come from a missing file.
  std::string name100 = "B" + name99;
  writeFile(file(name100), crlfLines({"longer"}));
  result = runLinedrop({name100});
  EXPECT_EQ(result.exitStatus, 1);
  // The name is all upper case already, so it is shown just as it was given.
  EXPECT_EQ(linedrop_test::withAddressesMasked(afterFileLine(result, "\"" + name100 + "\"")),
            linedrop_test::report("Unzulässiger Funktionsaufruf"));
  // Still the bytes of the first run: the refused command copied nothing.
  EXPECT_EQ(readFile(file("LINEDROP.inp")), crlfLines({"long"}));
}

} // namespace
