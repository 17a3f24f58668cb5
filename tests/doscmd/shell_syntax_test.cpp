/*
 * Checks that doscmd takes a line apart itself and gives shell syntax no meaning beyond its own
 * rules. Lines that would make a shell run "touch pwned" go through doscmd(), and the folder is
 * listed after each, where any new file would show up. The second test compares the messages for
 * pipes, sequences and a redirection without a file name.
 */
#include "tests/doscmd/doscmd_fixture.h"

namespace {

using testing_support::ownText;

using doscmd_test::kProbe;

const std::string kProbeName(kProbe);

class DoscmdShellSyntax : public doscmd_test::DoscmdRun {};

// No shell ever sees a line: what a shell would run as code either reaches
// the named program as plain text or stops the line with a message.
TEST_F(DoscmdShellSyntax, RunsNothingButTheNamedProgram) {
  struct Case {
    std::string line;
    int status;
    std::string output;
  };
  // Status 127 means that the first word, such as "$(touch", was looked up as a program. With
  // status 0 the probe shows the text as plain arguments; a line feed does not separate words, so
  // "a" and "touch" stay in one. Unquoted | and & refuse the whole line with status 1, and the
  // missing out.txt shows that this happens before a redirection is opened.
  const Case cases[] = {
      {"dir ; touch pwned", 1, ""},
      {"$(touch pwned)", 127, ""},
      {"`touch pwned`", 127, ""},
      {kProbeName + " echo a;touch pwned $(touch pwned) `touch pwned` 'x y' $HOME", 0,
       "[a;touch]\n[pwned]\n[$(touch]\n[pwned)]\n[`touch]\n[pwned`]\n['x]\n[y']\n[$HOME]\n"},
      {kProbeName + R"( echo "a|b" "c && touch pwned")", 0, "[a|b]\n[c && touch pwned]\n"},
      {kProbeName + " echo a\ntouch pwned", 0, "[a\ntouch]\n[pwned]\n"},
      {kProbeName + " echo x && touch pwned", 1, ""},
      {kProbeName + " echo x & touch pwned", 1, ""},
      {kProbeName + " echo x | touch pwned", 1, ""},
      {kProbeName + " echo x >out.txt|touch pwned", 1, ""},
  };
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, c.status) << c.line;
    EXPECT_EQ(result.output, c.output) << c.line;
    EXPECT_EQ(entries(), std::vector<std::string>{}) << c.line;
  }
  // The same program does run when it is named.
  EXPECT_EQ(doscmd("touch pwned").exitStatus, 0);
  // This gives the empty folders above their meaning: touch can be found and does create the file
  // here.
  EXPECT_EQ(entries(), std::vector<std::string>{"pwned"});
}

TEST_F(DoscmdShellSyntax, PipesAndSequencesGetAClearMessage) {
  struct Case {
    std::string line;
    std::string message;
  };
  // A dir without a match also ends with status 1, so it is the message that tells these refusals
  // apart.
  const Case cases[] = {
      {"dir | more", "Pipes mit | werden nicht unterstützt; es wurde nichts ausgeführt.\n"},
      {"dir && dir", "Befehlsfolgen mit & werden nicht unterstützt; es wurde nichts ausgeführt.\n"},
      {"dir >", "Syntaxfehler: Nach <, > oder >> fehlt der Dateiname.\n"},
  };
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, 1) << c.line;
    EXPECT_EQ(result.errors, ownText(c.message)) << c.line;
  }
}

} // namespace
