/*
 * Checks how doscmd finds and starts external programs, reports their end and redirects their
 * standard input and output. The probe beside doscmd echoes its arguments, copies its input or
 * ends as told, so its output shows what reached it. Tables of command lines run in the test's
 * folder, and the files there are then read back to see what was written and what was left alone.
 * Further tests cover ignored signals and, for root only, files and links of another user.
 */
#include "tests/doscmd/doscmd_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using testing_support::ownText;

using doscmd_test::kProbe;
using testing_support::readFile;
using testing_support::writeFile;

// A string, because a string_view cannot be joined to a literal with + in the tables below.
const std::string kProbeName(kProbe);

class DoscmdProgram : public doscmd_test::DoscmdRun {};

TEST_F(DoscmdProgram, RunsProgramBesideItselfWithWordsAsArguments) {
  struct Case {
    std::string line;
    std::string output;
  };
  // The endings .exe and .COM are dropped, the name is found in any case, and "call" changes
  // nothing. In the last line a blank or a tab separates words, quotes group and then vanish, ""
  // still passes an empty argument, and "d"e joins into de.
  const Case cases[] = {
      {"call " + kProbeName + ".exe echo seqlin.out", "[seqlin.out]\n"},
      {"CALL " + kProbeName + ".COM echo x", "[x]\n"},
      {"DOSCMD_PROBE.EXE echo a", "[a]\n"},
      {kProbeName + R"( echo "a b"	c "" "d"e)", "[a b]\n[c]\n[]\n[de]\n"},
  };
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, 0) << c.line << result.errors;
    EXPECT_EQ(result.output, c.output) << c.line;
  }
}

TEST_F(DoscmdProgram, SearchesPathButNeverTheCurrentDirectory) {
  std::filesystem::create_directory(file("pathbin"));
  // The scripts of the same name print different texts, so the output tells which one ran. The one
  // named like the probe must lose to the real probe beside doscmd.
  writeScript(file("pathbin/tool"), "echo from path");
  writeScript(file("pathbin/" + kProbeName), "echo from path");
  writeScript(file("tool"), "echo from here");
  writeScript(file("local"), "echo from here");
  // Empty, "." and relative entries would all name the current directory.
  std::string withTools = ".::pathbin:" + file("pathbin") + ":/usr/bin:/bin";
  struct Case {
    std::string line;
    std::string path;
    int status;
    std::string output;
  };
  // Only the absolute entry of PATH counts: "local" exists in the current folder alone and gives
  // 127, and so does "tool" when pathbin is listed only as a relative entry. A name with a slash
  // skips the search, and its last part still matches in any case, so pathbin/TOOL runs
  // pathbin/tool.
  const Case cases[] = {
      {"tool.exe", withTools, 0, "from path\n"},
      {kProbeName + " echo x", withTools, 0, "[x]\n"}, // its own directory comes first
      {"local", withTools, 127, ""},
      {"tool", ".::pathbin:/usr/bin:/bin", 127, ""},
      {"./tool", withTools, 0, "from here\n"},
      {file("pathbin/TOOL"), withTools, 0, "from path\n"},
  };
  for (const Case& c : cases) {
    testing_support::RunOptions options;
    options.environment["PATH"] = c.path;
    auto result = doscmd(c.line, options);
    EXPECT_EQ(result.exitStatus, c.status) << c.line;
    EXPECT_EQ(result.output, c.output) << c.line;
  }
}

TEST_F(DoscmdProgram, ReportsHowTheProgramEnded) {
  writeFile(file("plain"), "touch pwned\n"); // executable text that is no program
  testing_support::makeExecutable(file("plain"));
  struct Case {
    std::string line;
    int status;
    std::string errors;
  };
  // The statuses follow the shells: 127 for a program not found, 126 for one found but not
  // runnable, and 128 plus the number for a signal, here 143.
  const Case cases[] = {
      {kProbeName + " exit 7", 7, ""},
      {kProbeName + " signal 15", 128 + 15, ""},
      {"nosuchprogram.exe a", 127, ownText("Befehl oder Dateiname nicht gefunden.\n")},
      {"call nosuchprogram", 127, ownText("Befehl oder Dateiname nicht gefunden.\n")},
      {"./plain", 126, ownText("Das Programm kann nicht ausgeführt werden - ./plain\n")},
  };
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, c.status) << c.line;
    EXPECT_EQ(result.errors, c.errors) << c.line;
  }
  // Some ways of starting a program, execvp among them, hand a file of unknown format to a shell,
  // which would carry out the text and create this file.
  EXPECT_FALSE(testing_support::fileExists(file("pwned")));
}

TEST_F(DoscmdProgram, RedirectsStandardInputAndOutput) {
  // Line ends, a byte above 0x7F and 0x1A, which DOS takes as the end of a text, must all pass
  // through unchanged.
  const std::string bytes = "z\r\na\r\n\x84\x1A\n";
  writeFile(file("My Log.orv"), bytes);
  writeFile(file("out.txt"), "stale");
  struct Step {
    std::string line;
    std::string outFile;
  };
  // The steps share out.txt and depend on their order. The first two replace its content, ">>"
  // adds to what the second left, and NUL discards the output, so the content stays as it was. A
  // redirection may stand before the program, and file names match in any case.
  const Step steps[] = {
      {kProbeName + R"( cat <"my log.ORV" >OUT.TXT)", bytes},
      {">out.txt " + kProbeName + " echo first", "[first]\n"},
      {kProbeName + " echo second>>Out.txt", "[first]\n[second]\n"},
      {kProbeName + " echo gone >NUL", "[first]\n[second]\n"},
  };
  for (const Step& s : steps) {
    auto result = doscmd(s.line);
    EXPECT_EQ(result.exitStatus, 0) << s.line << result.errors;
    EXPECT_EQ(result.output, "") << s.line;
    EXPECT_EQ(readFile(file("out.txt")), s.outFile) << s.line;
  }
  // A target matched by exact case would have left a second file such as OUT.TXT, and a NUL taken
  // literally would have left a file of that name.
  EXPECT_EQ(entries(), (std::vector<std::string>{"My Log.orv", "out.txt"}));
}

TEST_F(DoscmdProgram, RedirectionsOpenRegularFilesOnlyAndNeverWriteThroughALink) {
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  // Held open at both ends, the FIFO would not keep an open from returning.
  int fifo = ::open(file("fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  writeFile(file("outside.txt"), "outside");
  std::filesystem::create_symlink(file("outside.txt"), file("link.txt"));
  std::filesystem::create_symlink(file("nowhere.txt"), file("dangling.txt"));
  struct Case {
    std::string target;
    std::string redirection;
  };
  const Case cases[] = {
      {"fifo", ">fifo"},           {"fifo", ">>fifo"},
      {"fifo", "<fifo"},           {"/dev/zero", "</dev/zero"},
      {"/dev/full", ">/dev/full"}, {"link.txt", ">link.txt"},
      {"link.txt", ">> link.txt"}, {"dangling.txt", ">dangling.txt"},
  };
  for (const Case& c : cases) {
    // The refused redirection comes before ">ran.txt", so the absence of ran.txt shows that the
    // line stopped there and opened no later target.
    std::string line = kProbeName + " echo ran " + c.redirection + " >ran.txt";
    auto result = doscmd(line);
    EXPECT_EQ(result.exitStatus, 1) << line;
    EXPECT_EQ(result.errors, ownText("Zugriff verweigert - " + c.target + "\n")) << line;
    EXPECT_FALSE(testing_support::fileExists(file("ran.txt"))) << line;
  }
  ::close(fifo);
  // Neither link was written through: the existing target keeps its content, and the missing one
  // was not created.
  EXPECT_EQ(readFile(file("outside.txt")), "outside");
  EXPECT_FALSE(testing_support::fileExists(file("nowhere.txt")));
  // Reading follows a link of the user's own.
  auto result = doscmd(kProbeName + " cat <link.txt");
  EXPECT_EQ(result.output, "outside");
}

TEST_F(DoscmdProgram, SignalsIgnoredAtItsStartStayIgnoredInTheProgram) {
  // doscmd itself ignores SIGPIPE and SIGXFSZ and leaves Ctrl+C to the
  // program; the program gets what doscmd's caller had.
  for (const char* name : {"", "HUP", "INT", "TERM", "PIPE", "XFSZ"}) {
    testing_support::RunOptions options;
    options.directory = dir.path();
    // The shell ignores the signal and then replaces itself with doscmd, since ignored signals
    // stay ignored across exec. $0 is doscmd's path and $1 the command line. The empty name
    // ignores USR1, which the probe does not report, so no output is expected; PIPE or XFSZ there
    // would mean that doscmd had passed on its own settings.
    options.arguments = {
        "-c", "trap '' " + std::string(*name ? name : "USR1") + "; exec \"$0\" /C \"$1\"",
        testing_support::programPath("doscmd"), kProbeName + " ignored"};
    auto result = testing_support::run("/bin/sh", options);
    EXPECT_EQ(result.exitStatus, 0) << name << result.errors;
    EXPECT_EQ(result.output, *name ? std::string(name) + "\n" : "") << name;
  }
}

TEST_F(DoscmdProgram, AnotherUsersFileOrLinkIsNeitherWrittenNorFollowed) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "files and links of another user need root";
  // Files and links that uid 12345 left in the folder: an output file,
  // and links to a file that only root may read, one of them behind a
  // link of root's own.
  constexpr uid_t kOther = 12345;
  writeFile(file("theirs.txt"), "theirs");
  // Together with mode 0666 below, this leaves the owner as the only ground for refusing the file.
  ASSERT_EQ(::chown(file("theirs.txt").c_str(), kOther, kOther), 0);
  ::chmod(file("theirs.txt").c_str(), 0666);
  writeFile(file("root-only"), "secret");
  ::chmod(file("root-only").c_str(), 0600);
  std::filesystem::create_symlink(file("root-only"), file("their-link"));
  // lchown changes the link itself; chown would follow it and give root-only away.
  ASSERT_EQ(::lchown(file("their-link").c_str(), kOther, kOther), 0);
  // Root owns this link, but it leads on to their-link, so checking only the first link of a chain
  // would not be enough.
  std::filesystem::create_symlink("their-link", file("my-link"));
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {kProbeName + " echo ran >theirs.txt", "Datei eines anderen Benutzers - theirs.txt"},
      {kProbeName + " echo ran >>theirs.txt", "Datei eines anderen Benutzers - theirs.txt"},
      {kProbeName + " cat <their-link >ran.txt", "Zugriff verweigert - their-link"},
      {kProbeName + " cat <my-link >ran.txt", "Zugriff verweigert - my-link"},
      {"copy their-link ran.txt", "Zugriff verweigert - their-link"},
  };
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, 1) << c.line;
    EXPECT_EQ(result.errors, testing_support::ownText(c.error + "\n")) << c.line;
    EXPECT_EQ(result.output, "") << c.line;
    EXPECT_FALSE(testing_support::fileExists(file("ran.txt"))) << c.line;
    // Neither ">" nor ">>" may have emptied or extended the file before the refusal.
    EXPECT_EQ(readFile(file("theirs.txt")), "theirs") << c.line;
  }
  // A link of root's own to root's file is followed.
  std::filesystem::create_symlink(file("root-only"), file("root-link"));
  EXPECT_EQ(doscmd(kProbeName + " cat <root-link").output, "secret");
}

} // namespace
