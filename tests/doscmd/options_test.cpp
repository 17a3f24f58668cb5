#include "tests/doscmd/doscmd_fixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using testing_support::RunOptions;

class DoscmdOptions : public doscmd_test::DoscmdRun {
protected:
  testing_support::RunResult with(std::vector<std::string> arguments) const {
    RunOptions options;
    options.arguments = std::move(arguments);
    return doscmdWith(options);
  }
};

TEST_F(DoscmdOptions, HelpAndVersionGoToStandardOutput) {
  auto help = with({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.output.starts_with("Aufruf: doscmd [/C Befehlszeile]\r\n")) << help.output;
  EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
  EXPECT_TRUE(help.output.ends_with("\r\n"));
  for (std::size_t at = help.output.find('\n'); at != std::string::npos;
       at = help.output.find('\n', at + 1))
    EXPECT_TRUE(at > 0 && help.output[at - 1] == '\r') << "a line without CR LF at " << at;
  EXPECT_EQ(help.errors, "");

  auto version = with({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "doscmd 1.0\r\n(C) Das logsan-Projekt\r\n");
  EXPECT_EQ(version.errors, "");
}

TEST_F(DoscmdOptions, OnlyTheOptionAloneAndSpeltSoCounts) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errors;
  };
  const std::string usage = "Aufruf: doscmd [/C Befehlszeile]\r\n";
  const Case cases[] = {
      {{"--help", "--version"}, 1, usage},
      {{"--version", "/C"}, 1, usage},
      {{"--HELP"}, 1, usage},
      {{"-h"}, 1, usage},
      {{"--help="}, 1, usage},
      // After /C the word is a command line, and no program bears the name.
      {{"/C", "--help"}, 127, "Befehl oder Dateiname nicht gefunden.\r\n"},
  };
  for (const Case& c : cases) {
    auto result = with(c.arguments);
    EXPECT_EQ(result.exitStatus, c.status) << c.arguments.front();
    EXPECT_EQ(result.output, "") << c.arguments.front();
    EXPECT_EQ(result.errors, c.errors) << c.arguments.front();
  }
}

TEST_F(DoscmdOptions, AFailedWriteIsReported) {
  for (std::string option : {"--help", "--version"}) {
    RunOptions options;
    options.arguments = {option};
    options.stdoutHandle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(options.stdoutHandle, 0);
    auto result = doscmdWith(options);
    ::close(options.stdoutHandle);
    EXPECT_EQ(result.exitStatus, 1) << option;
    EXPECT_EQ(result.errors,
              testing_support::cp850("Nicht genügend Speicherplatz auf dem Datenträger\r\n"))
        << option;
  }
}

} // namespace
