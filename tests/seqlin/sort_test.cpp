#include "seqlin_fixture.h"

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

TEST_F(SeqlinSort, AnyMemoryBudgetGivesTheReferenceOrderAndLeavesNoTemporaries) {
  std::vector<std::string> lines = mixedLines();
  std::string input = crlfJoined(lines);
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  std::string expected = crlfJoined(lines);

  const std::vector<std::string> budgets[] = {{}, {"-m", "1"}, {"-m", "3000"}, {"-m64K"}};
  for (const auto& arguments : budgets) {
    std::string shown = arguments.empty() ? "default" : arguments.back();
    auto result = sort(input, arguments);
    EXPECT_EQ(result.exitStatus, 0) << shown;
    EXPECT_TRUE(result.output == expected) << shown << ": output differs";
    EXPECT_EQ(result.errors, "") << shown;
    EXPECT_TRUE(leftInTempDir().empty()) << shown;
  }
}

TEST_F(SeqlinSort, BadOptionsGiveTheUsageAndNoOutput) {
  const std::vector<std::string> bad[] = {
      {"-x"}, {"-m"}, {"-m", "0"}, {"-m", "12Q"}, {"-m", "99999999999999999999"}, {"input"}};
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
