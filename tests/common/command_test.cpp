/*
 * Runs rt::runCommand with COMSPEC naming a shell script that writes each argument, in brackets,
 * to a record file, which the tests then compare. SetUp builds the script and sets the variable;
 * TearDown removes the variable, so that it does not go on naming a file in a deleted folder.
 */
#include "common/command.h"
#include "common/program_end.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testing_support::readFile;

// An interpreter stand-in that records the arguments it was started with.
class RunCommand : public ::testing::Test {
protected:
  void SetUp() override {
    interpreter = dir.file("interp");
    record = dir.file("args");
    // The redirection empties the record at each start, so it shows the last run alone.
    testing_support::writeFile(interpreter,
                               "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " +
                                   record + "\n");
    testing_support::makeExecutable(interpreter);
    ::setenv("COMSPEC", interpreter.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("COMSPEC"); }
  testing_support::ScopedTempDir dir;
  std::string interpreter;
  std::string record;
};

TEST_F(RunCommand, CommandLineIsOneArgumentAfterSlashC) {
  rt::runCommand("copy \"a b\" x;$(y) >nul");
  EXPECT_EQ(readFile(record), "[/C][copy \"a b\" x;$(y) >nul]");
  // An empty command starts the interpreter without even /C, which would have left "[/C]" in the
  // record.
  rt::runCommand("");
  EXPECT_EQ(readFile(record), "");
}

TEST_F(RunCommand, LimitOf124Bytes) {
  rt::runCommand(std::string(124, 'x'));
  EXPECT_EQ(readFile(record), "[/C][" + std::string(124, 'x') + "]");
  // With the old record gone, its absence below shows that the command of 125 bytes started
  // nothing.
  std::remove(record.c_str());
  try {
    rt::runCommand(std::string(125, 'x'));
    FAIL() << "no error raised";
  } catch (const rt::FatalEnd& error) {
    EXPECT_EQ(error.number(), 5);
  }
  EXPECT_FALSE(testing_support::fileExists(record));
}

TEST_F(RunCommand, InterpreterThatCannotStart) {
  testing_support::writeFile(dir.file("plain"), "not a program");
  for (std::string path : {dir.file("missing"), dir.file("plain"), dir.path()}) {
    ::setenv("COMSPEC", path.c_str(), 1);
    try {
      rt::runCommand("dir");
      FAIL() << path;
    } catch (const rt::FatalEnd& error) {
      EXPECT_EQ(error.number(), 5) << path;
    }
  }
}

TEST_F(RunCommand, OnlyAnUpperCaseComspecEntryCounts) {
  ::unsetenv("COMSPEC");
  ::setenv("comspec", interpreter.c_str(), 1);
  EXPECT_NE(rt::interpreterPath(), interpreter);
  ::unsetenv("comspec");
}

} // namespace
