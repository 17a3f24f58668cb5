/*
 * Checks the text of the run-time error report and the two frames that run a program's steps,
 * rt::runProgram and rt::runTool. The frames turn the ways in which steps can end, by a return, an
 * error, a lack of memory or a break, into a status, a signal or an exception passed on, with the
 * messages that belong to it. The tests of runProgram also open channel 3 and print from a
 * destructor, so the file shows that the steps unwound before the channels closed.
 */
#include "common/program.h"

#include "common/channels.h"
#include "common/tool_frame.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <new>
#include <regex>

namespace {

using testing_support::ownText;
using testing_support::readFile;

TEST(Report, LayoutForBothModules) {
  rt::Place place = rt::Place::current();
  std::string address = rt::placeAddress(place);
  EXPECT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << address;
  EXPECT_EQ(address.substr(5), [&] {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(place.line()));
    return std::string(hex);
  }());
  EXPECT_EQ(rt::reportText(53, "LOGSAN  ", place),
            "Datei nicht gefunden in Zeile Keine Zeilennummer in Modul LOGSAN   an Adresse " +
                address);
  EXPECT_EQ(rt::reportText(5, "LINEDROP", place),
            "Unzul\x84ssiger Funktionsaufruf in Zeile Keine Zeilennummer in Modul LINEDROP an "
            "Adresse " +
                address);
  // A number without a message shows the text of message 0x10FF.
  EXPECT_EQ(rt::reportText(1, "LINEDROP", place).substr(0, 36),
            "Fehler kann nicht ausgegeben werden ");
}

// What a frame wrote to standard output and standard error.
struct Written {
  std::string output;
  std::string errors;
};

// The frames run in the test process, with standard output and standard
// error into files of the test's folder; the report's address is masked.
class Frame : public ::testing::Test {
protected:
  Written captured(const std::function<void()>& call) {
    // Text buffered earlier must reach the real output before descriptor 1 is turned to the file.
    std::fflush(stdout);
    std::fflush(stderr);
    int saved[] = {::dup(1), ::dup(2)};
    int out = ::open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
    // Needed on both ways out: without it an exception from the call would leave the output of all
    // later tests in the files.
    auto restore = [&] {
      ::dup2(saved[0], 1);
      ::dup2(saved[1], 2);
      ::close(saved[0]);
      ::close(saved[1]);
    };
    try {
      call();
    } catch (...) {
      restore();
      throw;
    }
    restore();
    // The address changes with the line that raises the error, so a fixed expectation needs it
    // masked.
    static const std::regex kAddress(" an Adresse [0-9A-F]{4}:[0-9A-F]{4}");
    return {std::regex_replace(readFile(dir.file("stdout")), kAddress, " an Adresse XXXX:XXXX"),
            readFile(dir.file("stderr"))};
  }

  // Opens channel 3 on the file "out" and prints `line` to it, unwritten.
  void openOutput(std::string_view line) {
    rt::openChannel("O", 3, dir.file("out"));
    rt::printText(3, line, rt::LineEnd::Yes);
  }

  testing_support::ScopedTempDir dir;
};

// A line printed to channel 3 when it goes: a destructor below the frame.
struct PrintedWhenUnwound {
  // Prints during unwinding, which works only while channel 3 is still open. A frame that closed
  // the channels first would leave "unwound" out of the file.
  ~PrintedWhenUnwound() { rt::printText(3, "unwound", rt::LineEnd::Yes); }
};

// A run-time error and a lack of memory give the failureStatus of 2 and a report on standard
// output. A FatalEnd made with a text and a status of its own keeps that status, 4, and shows on
// standard error alone.
TEST_F(Frame, EveryEndClosesTheChannelsAfterTheStepsUnwoundAndGivesItsStatus) {
  struct Case {
    const char* name;
    std::function<int()> end; // after the channel and the object below the frame
    int status;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {"steps that return", [] { return 3; }, 3, "", ""},
      {"a run-time error",
       []() -> int {
         rt::raiseError(rt::kFileNotFound, rt::Place::current(), {"A.ORV", ""});
       },
       2,
       "\r\nDatei nicht gefunden in Zeile Keine Zeilennummer in Modul LOGSAN   an Adresse "
       "XXXX:XXXX\r\n",
       ownText("logsan: A.ORV: Datei nicht gefunden\n")},
      {"a tool's fault", []() -> int { throw rt::FatalEnd("logsan: kaputt", 4); }, 4, "",
       ownText("logsan: kaputt\n")},
      {"a lack of memory", []() -> int { throw std::bad_alloc(); }, 2,
       "\r\nSpeicherkapazit\x84t reicht nicht aus in Zeile Keine Zeilennummer in Modul LOGSAN   "
       "an Adresse XXXX:XXXX\r\n",
       ownText("logsan: Speicherkapazität reicht nicht aus\n")},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a frame that gave no status is noticed.
    int status = -1;
    Written written = captured([&] {
      status = rt::runProgram("LOGSAN",
                              [&] {
                                openOutput("step");
                                // Made after the channel is open; it goes when the steps return or
                                // throw.
                                PrintedWhenUnwound below;
                                return c.end();
                              },
                              {.failureStatus = 2, .console = {}});
    });
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(written.output, c.output) << c.name;
    EXPECT_EQ(written.errors, c.errors) << c.name;
    EXPECT_EQ(readFile(dir.file("out")), "step\r\nunwound\r\n") << c.name;
  }
}

TEST_F(Frame, ABreakIsShownAndPassesOnOnceTheStepsUnwoundAndTheChannelsClosed) {
  Written written = captured([&] {
    try {
      static_cast<void>(rt::runProgram("LINEDROP", [&] {
        openOutput("step");
        PrintedWhenUnwound below;
        host::requestBreak();
        // The request alone stops nothing; this call turns it into the exception that unwinds the
        // steps.
        rt::checkBreak();
        return 0;
      }));
      ADD_FAILURE() << "the break did not pass on";
    } catch (const rt::BreakEnd& broke) {
      EXPECT_EQ(broke.signal(), host::BreakSignal::Interrupt);
    }
  });
  EXPECT_EQ(written.output, "*Unterbrochen*");
  EXPECT_EQ(written.errors, "");
  EXPECT_EQ(readFile(dir.file("out")), "step\r\nunwound\r\n");
  // The request must be used up, or the next check in this process would break again.
  EXPECT_FALSE(host::breakRequested());
}

// The prefix is put before the text of a run-time error and of a lack of memory, while a usage
// error brings its own and has its own status. Nothing goes to standard output, unlike with
// runProgram.
TEST_F(Frame, TheToolsFrameTellsEachFatalEndAndEndsABreakByItsSignal) {
  struct Case {
    const char* name;
    std::function<int()> steps;
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {"a usage error", []() -> int { throw rt::usageError("seqlin: falsch", "Aufruf: x\r\n"); },
       rt::kToolUsage, ownText("seqlin: falsch\nAufruf: x\n")},
      {"a run-time error",
       []() -> int {
         rt::raiseError(rt::kPathNotFound, rt::Place::current(), {"A", ""});
       },
       3, ownText("seqlin: A: Pfad nicht gefunden\n")},
      {"a lack of memory", []() -> int { throw std::bad_alloc(); }, 3,
       ownText("seqlin: Nicht genügend Arbeitsspeicher.\n")},
  };
  for (const Case& c : cases) {
    int status = -1;
    Written written = captured([&] { status = rt::runTool("seqlin: ", c.steps, 3); });
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(written.output, "") << c.name;
    EXPECT_EQ(written.errors, c.errors) << c.name;
  }
  // The frame ends its own process by the signal, so this runs in a child process whose cause of
  // death is checked.
  EXPECT_EXIT(static_cast<void>(rt::runTool(
                  "seqlin: ", []() -> int { throw rt::BreakEnd(host::BreakSignal::Terminate); })),
              ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
