#include "tests/seqlin/seqlin_fixture.h"

#include <algorithm>
#include <random>

namespace {

using namespace std::string_literals;
using seqlin_test::crlfJoined;
using testing_support::crlfLines;

class SeqlinSort : public seqlin_test::SeqlinRun {};

TEST_F(SeqlinSort, InputLinesFollowTheReaderRules) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"CR LF ends a line", "b\r\na\r\n", crlfLines({"a", "b"})},
      {"CR alone ends a line", "b\ra\r", crlfLines({"a", "b"})},
      {"CR CR LF gives an empty line", "b\r\r\na", crlfLines({"", "a", "b"})},
      {"LF inside a line", "b\r\na\nc\r\n", crlfLines({"a\nc", "b"})},
      {"one CR after a run of LFs stays in the line", "z\r\na\n\n\rb\r\n",
       crlfLines({"a\n\n\rb", "z"})},
      {"NUL bytes are dropped", "b\0\r\na\0c\r\n"s, crlfLines({"ac", "b"})},
      {"Ctrl-Z ends the input",
       "b\r\na\x1a"
       "c\r\n",
       crlfLines({"a", "b"})},
      {"Ctrl-Z first",
       "\x1a"
       "a\r\n",
       ""},
      {"last line without line end", "b\r\na", crlfLines({"a", "b"})},
      {"equal lines all stay", "x\r\n\r\nx\r\n\r\n", crlfLines({"", "", "x", "x"})},
      {"empty input", "", ""},
  };
  for (const auto& c : cases) {
    auto result = sort(c.input);
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
    EXPECT_EQ(result.errors, "") << c.name;
  }
}

TEST_F(SeqlinSort, LinesComeInByteOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {"upper case before lower case, high bytes last",
       {"A", "Z", "a", "z", "\x7f", "\x84", "\xff"}},
      {"shorter first on a common beginning", {"", "a", "a ", "ab", "abc"}},
      {"the same first 8 bytes", {"abcdefg", "abcdefgh", "abcdefghZ", "abcdefgha", "abcdefg\x84"}},
      {"beyond the first 8 bytes",
       {"0123456789a", "0123456789a\x01", "0123456789b", "0123456789\x84"}},
      {"16 bytes in common", {"0123456789abcdef", "0123456789abcdef ", "0123456789abcdefa"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> input(c.sorted.rbegin(), c.sorted.rend());
    std::rotate(input.begin(), input.begin() + 1, input.end());
    auto result = sort(crlfJoined(input));
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_EQ(result.output, crlfJoined(c.sorted)) << c.name;
  }
}

// Lines with common beginnings, equal lines, LFs and bytes above 0x7F, and
// a few lines longer than any buffer of the program. No line ends with an
// LF, which would take the CR of its line end into the line.
std::vector<std::string> mixedLines() {
  std::mt19937 random(20240611);
  const std::string alphabet = "aZz 09\n\x7f\x84\xe1\xff";
  const std::string beginnings[] = {"", "2024-01-01 12:00:0", "abcdefgh", "\x84"};
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 5000; ++i) {
    std::string line = beginnings[pick(4)];
    for (std::size_t n = pick(16); n > 0; --n)
      line += alphabet[pick(alphabet.size())];
    if (!line.empty() && line.back() == '\n')
      line += 'x';
    lines.push_back(line);
    if (pick(10) == 0)
      lines.push_back(line);
  }
  lines.push_back(std::string(300'000, 'm') + "1");
  lines.push_back(std::string(1'500'000, 'm'));
  lines.push_back(std::string(1'500'000, 'm'));
  std::shuffle(lines.begin(), lines.end(), random);
  return lines;
}

// The lines in byte order, each followed by CR LF.
std::string byteSorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  return crlfJoined(lines);
}

std::string shownArguments(const std::vector<std::string>& arguments) {
  std::string shown = "default";
  for (const std::string& argument : arguments)
    shown += " " + argument;
  return shown;
}

TEST_F(SeqlinSort, AnyMemoryBudgetGivesTheReferenceOrderAndLeavesNoTemporaries) {
  std::vector<std::string> lines = mixedLines();
  std::string input = crlfJoined(lines);
  std::string expected = byteSorted(lines);

  const std::vector<std::string> budgets[] = {{},        {"-m", "1"}, {"-m", "3000"},
                                              {"-m64K"}, {"-t", "3"}, {"-m", "1", "-t", "4"}};
  for (const auto& arguments : budgets) {
    std::string shown = shownArguments(arguments);
    auto result = sort(input, arguments);
    EXPECT_EQ(result.exitStatus, 0) << shown;
    EXPECT_TRUE(result.output == expected) << shown << ": output differs";
    EXPECT_EQ(result.errors, "") << shown;
    EXPECT_TRUE(leftInTempDir().empty()) << shown;
  }
}

// About 7 MB of a log as the system sorts it: 19-byte stamps that rise
// from the last hours of one year into the next, so that the beginning
// all lines share shrinks late in the file; a host, a service and a
// message with numbers; a third of the lines repeating one of the 64
// lines before them; and two lines of more than 512 KiB.
std::vector<std::string> logLines() {
  std::mt19937 random(19);
  auto pick = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random); };
  auto two = [](unsigned v) {
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  };
  std::vector<std::string> lines;
  unsigned second = 18 * 3600; // of 2023-12-31
  while (lines.size() < 70'000) {
    if (lines.size() > 64 && pick(3) == 0) {
      lines.push_back(lines[lines.size() - 1 - pick(64)]);
      continue;
    }
    second += pick(2);
    unsigned day = second / 86400;
    unsigned s = second % 86400;
    std::string line = day == 0 ? "2023-12-31 " : "2024-01-0" + std::to_string(day) + " ";
    line += two(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
    line +=
        " web-0" + std::to_string(pick(4)) + " httpd[" + std::to_string(100 + pick(900)) + "]: ";
    line += pick(2) ? "GET /item/" + std::to_string(pick(100000))
                    : "slow query " + std::to_string(pick(5000)) + " ms";
    lines.push_back(line);
  }
  // Lines longer than any block of the output.
  lines.insert(lines.begin() + 30'000, lines[20'000] + std::string(700'000, 'x'));
  lines.push_back(std::string(1'200'000, 'y'));
  return lines;
}

TEST_F(SeqlinSort, EveryThreadCountAndBudgetGivesTheReferenceOrder) {
  // 40M holds the lines in several chunks in memory; 26M makes runs of
  // them; 1 makes runs of a few lines each.
  const std::vector<std::string> arguments[] = {{"-t", "1"},
                                                {"-t", "2"},
                                                {"-t", "7"},
                                                {"-m", "40M", "-t", "1"},
                                                {"-m", "40M", "-t", "3"},
                                                {"-m", "40M"},
                                                {"-m", "26M", "-t", "4"},
                                                {"-m", "1", "-t", "2"}};
  std::vector<std::string> lines = logLines();
  std::string expected = byteSorted(lines);
  std::vector<std::string> shuffled = lines;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  const std::pair<const char*, std::string> inputs[] = {{"in order", crlfJoined(lines)},
                                                        {"shuffled", crlfJoined(shuffled)}};
  for (const auto& [order, input] : inputs) {
    for (const auto& args : arguments) {
      std::string shown = shownArguments(args) + ", " + order;
      auto result = sort(input, args);
      EXPECT_EQ(result.exitStatus, 0) << shown;
      EXPECT_TRUE(result.output == expected) << shown << ": output differs";
      EXPECT_EQ(result.errors, "") << shown;
      EXPECT_TRUE(leftInTempDir().empty()) << shown;
    }
  }
}

TEST_F(SeqlinSort, HelpAndVersionGoToStandardOutput) {
  auto help = sort("b\r\na\r\n", {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_TRUE(help.output.starts_with("Aufruf: seqlin [-m BYTES] [-t N] <Eingabe >Ausgabe\r\n"));
  for (const char* option : {"\r\n  -m BYTES ", "\r\n  -t N ", "\r\n  --help ", "\r\n  --version "})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;

  auto version = sort("b\r\na\r\n", {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.errors, "");
  EXPECT_TRUE(version.output.starts_with("seqlin 1.0\r\n"));
  EXPECT_NE(version.output.find("(C) Das logsan-Projekt\r\n"), std::string::npos);
}

TEST_F(SeqlinSort, BadOptionsGiveTheUsageAndNoOutput) {
  const std::vector<std::string> bad[] = {
      {"-x"}, {"-m"},      {"-m", "0"},  {"-m", "12Q"},  {"-m", "99999999999999999999"},
      {"-t"}, {"-t", "0"}, {"-t", "2x"}, {"-t", "1025"}, {"--helpx"},
      {"--"}, {"input"}};
  for (const auto& arguments : bad) {
    auto result = sort("b\r\na\r\n", arguments);
    EXPECT_EQ(result.exitStatus, 1) << arguments.back();
    EXPECT_EQ(result.output, "") << arguments.back();
    EXPECT_TRUE(result.errors.starts_with("seqlin: ")) << arguments.back();
    EXPECT_NE(result.errors.find("\r\nAufruf: seqlin [-m BYTES] [-t N] <Eingabe >Ausgabe\r\n"),
              std::string::npos)
        << arguments.back();
  }
}

} // namespace
