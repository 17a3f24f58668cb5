/*
 * Checks the parser that turns a command line into words and redirections, and the wildcard match
 * on file names. Parser rows compare whole ParsedCommand values, so words, redirections, their
 * order and the error code all have to agree. PrintTo and the in, out and append helpers only
 * serve the tables.
 */
#include "doscmd/command_line.h"
#include "doscmd/dos_names.h"

#include <gtest/gtest.h>

#include <ostream>

namespace doscmd {

// Readable failures: the words and redirections in brackets. Found by
// GoogleTest through the type's namespace.
void PrintTo(const ParsedCommand& command, std::ostream* os);
void PrintTo(const ParsedCommand& command, std::ostream* os) {
  *os << "error " << static_cast<int>(command.error) << ", words";
  for (const std::string& word : command.words)
    *os << " [" << word << "]";
  *os << ", redirections";
  for (const Redirection& redirection : command.redirections)
    *os << " " << static_cast<int>(redirection.kind) << "[" << redirection.target << "]";
}

} // namespace doscmd

namespace {

using doscmd::parseCommandLine;
using doscmd::ParsedCommand;
using doscmd::RedirectionKind;
using doscmd::SyntaxError;

doscmd::Redirection in(std::string target) {
  return {RedirectionKind::Input, std::move(target)};
}
doscmd::Redirection out(std::string target) {
  return {RedirectionKind::Output, std::move(target)};
}
doscmd::Redirection append(std::string target) {
  return {RedirectionKind::Append, std::move(target)};
}

TEST(DoscmdParser, SplitsWordsAndRedirections) {
  struct Case {
    std::string_view line;
    ParsedCommand expected;
  };
  // Rows that leave out the error expect its default value, so they also demand that parsing
  // succeeds.
  const Case cases[] = {
      // The lines that the tools hand over.
      {"dir *.orv /b >logsan.tmp", {{"dir", "*.orv", "/b"}, {out("logsan.tmp")}}},
      {R"(seqlin.exe <"a b.orv" >seqlin.out)",
       {{"seqlin.exe"}, {in("a b.orv"), out("seqlin.out")}}},
      {"call linedrop.exe seqlin.out", {{"call", "linedrop.exe", "seqlin.out"}, {}}},
      {R"(copy linedrop.out "A.ORV")", {{"copy", "linedrop.out", "A.ORV"}, {}}},
      {R"(copy "SEQLIN.OUT" LINEDROP.inp >nul)",
       {{"copy", "SEQLIN.OUT", "LINEDROP.inp"}, {out("nul")}}},
      // Blanks, tabs and quotes.
      {"", {}},
      {" \t ", {}},
      {"\ta \t b\t", {{"a", "b"}, {}}},
      {R"("a"b"c d")", {{"abc d"}, {}}},
      {R"(x "" y)", {{"x", "", "y"}, {}}},
      {R"(echo "open to the end)", {{"echo", "open to the end"}, {}}},
      {R"(p "a|b" "c&&d" "<x>")", {{"p", "a|b", "c&&d", "<x>"}, {}}},
      // Redirections anywhere, with or without blanks.
      {"a>b", {{"a"}, {out("b")}}},
      {"a>>b", {{"a"}, {append("b")}}},
      {"a > b >> c", {{"a"}, {out("b"), append("c")}}},
      {">out prog arg", {{"prog", "arg"}, {out("out")}}},
      {"a<in>out b", {{"a", "b"}, {in("in"), out("out")}}},
      {R"(p >"file name".txt)", {{"p"}, {out("file name.txt")}}},
      {"p 2>err", {{"p", "2"}, {out("err")}}},
      // What a shell would run as code is plain text here.
      {"dir ; touch pwned", {{"dir", ";", "touch", "pwned"}, {}}},
      {"$(touch pwned)", {{"$(touch", "pwned)"}, {}}},
      {"`touch pwned` 'a b' \\x", {{"`touch", "pwned`", "'a", "b'", "\\x"}, {}}},
      {"a\nb", {{"a\nb"}, {}}},
  };
  // Quotes join with the text beside them, so "a"b"c d" is the one word abc d, and a quoted empty
  // string still counts as a word. A digit before > has no special role: in "p 2>err" the 2 stays
  // an argument and the output goes to err.
  for (const Case& c : cases)
    EXPECT_EQ(parseCommandLine(c.line), c.expected) << c.line;
}

TEST(DoscmdParser, RejectsPipesSequencesAndMissingTargets) {
  struct Case {
    std::string_view line;
    SyntaxError error;
  };
  // With a pipe and an ampersand in one line the pipe is reported, and "a >&2" counts as a chain
  // although its target is missing too. An empty quoted string is a valid word but no valid
  // target. In "dir >>>x" the first two signs form an append, and the third stands where its
  // target should be.
  const Case cases[] = {
      {"dir | more", SyntaxError::Pipe},
      {"a|b", SyntaxError::Pipe},
      {R"("x" | "y")", SyntaxError::Pipe},
      {"a && b", SyntaxError::Chain},
      {"copy a b & touch pwned", SyntaxError::Chain},
      {"a >&2", SyntaxError::Chain},
      {"a | b & c", SyntaxError::Pipe},
      {"dir >", SyntaxError::MissingTarget},
      {"dir >  \t", SyntaxError::MissingTarget},
      {R"(dir >"")", SyntaxError::MissingTarget},
      {"dir >>>x", SyntaxError::MissingTarget},
      {"dir < >x", SyntaxError::MissingTarget},
      {"<", SyntaxError::MissingTarget},
  };
  // A rejected line gives back no words and no redirections, not even those read before the error,
  // so a caller cannot run half a command.
  for (const Case& c : cases)
    EXPECT_EQ(parseCommandLine(c.line), (ParsedCommand{{}, {}, c.error})) << c.line;
}

TEST(DoscmdWildcard, MatchesIgnoringLetterCase) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  // A star may match nothing, so "*.orv" takes ".orv", but the pattern has to cover the name to
  // its end: "a*b*c" fails on "aXbYcZ" because of the last Z. Letter case is ignored for ASCII
  // only; 0x84 and 0x8E, the small and capital a umlaut of code page 850, stay different.
  const Case cases[] = {
      {"*.orv", "a.orv", true},
      {"*.orv", "A.ORV", true},
      {"*.ORV", "b.oRv", true},
      {"*.orv", ".orv", true},
      {"*.orv", "a.orv.bak", false},
      {"*.orv", "aorv", false},
      {"?.orv", "a.orv", true},
      {"?.orv", "ab.orv", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"*", "", true},
      {"", "a", false},
      {"\x84*", "\x84x", true},
      {"\x84*", "\x8Ex", false},
      {"**x", "yx", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(doscmd::matchesWildcard(c.pattern, c.name), c.matches)
        << c.pattern << " on " << c.name;
}

} // namespace
