#include "tests/seqlin/seqlin_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace {

using namespace std::string_literals;
using seqlin_test::byteSorted;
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
// a few lines longer than any buffer of the program: more than the lines
// that the smallest budget holds at once. No line ends with an LF, which
// would take the CR of its line end into the line.
std::vector<std::string> mixedLines() {
  std::mt19937 random(20240611);
  const std::string alphabet = "aZz 09\n\x7f\x84\xe1\xff";
  const std::string beginnings[] = {"", "2024-01-01 12:00:0", "abcdefgh", "\x84"};
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 200'000; ++i) {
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

  // Budgets below the floor sort as the floor does, through run files.
  const std::vector<std::string> budgets[] = {{},        {"-m", "1"}, {"-m", "3000"},
                                              {"-m64K"}, {"-t", "3"}, {"-m", "1", "-t", "4"}};
  for (bool piped : {false, true}) {
    for (const auto& arguments : budgets) {
      std::string shown = shownArguments(arguments) + (piped ? ", piped" : ", from a file");
      auto result = piped ? sortPiped(input, arguments) : sort(input, arguments);
      EXPECT_EQ(result.exitStatus, 0) << shown;
      EXPECT_TRUE(result.output == expected) << shown << ": output differs";
      EXPECT_EQ(result.errors, "") << shown;
      EXPECT_TRUE(leftInTempDir().empty()) << shown;
    }
  }
}

// A file is viewed in memory up to its first line that needs a rule of the
// line reader; from there the reader takes over. Either way the lines are
// those that the reader gives: the bytes of each case stand amid, or at
// the end of, more than a MiB of common lines.
TEST_F(SeqlinSort, AViewedFileGivesTheLinesOfTheReaderRules) {
  std::vector<std::string> padding;
  for (int i = 0; i < 25'000; ++i)
    padding.push_back("2024-01-01 00:00:" + std::to_string(i % 60) + " line " + std::to_string(i) +
                      " of the common kind");
  std::string paddingText = crlfJoined(padding);
  ASSERT_GT(paddingText.size(), std::size_t{1} << 20);
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    bool lastOnly; // the text ends the input
  };
  const Case cases[] = {
      {"LF inside a line", "x\ny\r\n", {"x\ny"}, false},
      {"CR alone ends a line", "p\rq\r\n", {"p", "q"}, false},
      {"CR CR LF gives an empty line", "m\r\r\n", {"m", ""}, false},
      {"NUL bytes are dropped", "n\0o\r\n"s, {"no"}, false},
      {"low bytes without a rule", "t\tu\x01\x1b\x19\r\n", {"t\tu\x01\x1b\x19"}, false},
      {"one CR after a run of LFs stays in the line", "a\n\n\rb\r\n", {"a\n\n\rb"}, false},
      {"Ctrl-Z ends the input",
       "z\x1a"
       "junk\r\n",
       {"z"},
       true},
      {"Ctrl-Z after a line end", "\x1a\r\nrest\r\n", {}, true},
      {"last line without line end", "last", {"last"}, true},
      {"CR at the very end", "end\r", {"end"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = padding;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    std::vector<std::pair<std::string, std::string>> inputs = {
        {"at the end", paddingText + c.text}};
    if (!c.lastOnly) {
      inputs.push_back({"amid", paddingText + c.text + paddingText});
      inputs.push_back({"first", c.text + paddingText});
    }
    for (const auto& [where, input] : inputs) {
      std::vector<std::string> all = lines;
      if (where != "at the end")
        all.insert(all.end(), padding.begin(), padding.end());
      if (where == "first")
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(padding.size()));
      auto result = sort(input);
      EXPECT_EQ(result.exitStatus, 0) << c.name << ", " << where;
      EXPECT_TRUE(result.output == byteSorted(all))
          << c.name << ", " << where << ": output differs";
      EXPECT_EQ(result.errors, "") << c.name << ", " << where;
    }
  }
}

// An input whose lines end in LF alone reads as the rules say, mostly as
// one line, and one line on standard error says so: there is a line, every
// line holds an LF, and no CR LF stands anywhere. The file is named as it
// was given, standard input (a file or a pipe) by that name.
TEST_F(SeqlinSort, LineFeedEndsAreToldBesideTheOutput) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    bool told;
  };
  const Case cases[] = {
      {"LF line ends", "b\na\n", "b\na\n\r\n", true},
      {"the last line without its LF", "b\na", "b\na\r\n", true},
      {"a lone CR among them", "b\na\rc\n", "b\na\r\nc\n\r\n", true},
      {"a CR at the end", "b\na\r", "b\na\r\n", true},
      {"CR LF line ends", "b\r\na\r\n", "a\r\nb\r\n", false},
      {"one CR LF line end among them", "b\na\r\nc\n", "b\na\r\nc\n\r\n", false},
      {"a CR LF inside a line", "b\n\r\na\n", "b\n\r\na\n\r\n", false},
      {"one line without an LF", "ba", "ba\r\n", false},
      {"nothing", "", "", false},
  };
  const std::string tail = "Zeilenenden LF statt CR LF, als eine Zeile gelesen\n";
  for (const auto& c : cases) {
    testing_support::writeFile(dir.file("lf.txt"), c.input);
    testing_support::RunOptions named;
    named.directory = dir.path();
    named.arguments = {"lf.txt"};
    const std::pair<std::string, testing_support::RunResult> runs[] = {
        {"named", testing_support::run(testing_support::programPath("seqlin"), named)},
        {"standard input", sort(c.input)},
        {"piped", sortPiped(c.input)},
    };
    for (const auto& [how, result] : runs) {
      std::string name = how == "named" ? "lf.txt" : "Standardeingabe";
      EXPECT_EQ(result.exitStatus, 0) << c.name << ", " << how;
      EXPECT_EQ(result.output, c.output) << c.name << ", " << how;
      EXPECT_EQ(result.errors,
                c.told ? testing_support::ownText("seqlin: " + name + ": " + tail) : "")
          << c.name << ", " << how;
    }
  }
}

// Standard input that starts inside a file: the lines from there on, the
// first one from wherever it begins.
TEST_F(SeqlinSort, StandardInputFromItsPositionOn) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40'000; ++i)
    lines.push_back("line " + std::to_string(100'000 + i) + " of a file larger than a MiB");
  std::string input = crlfJoined(lines);
  testing_support::writeFile(dir.file("input"), input);
  for (std::size_t offset : {std::size_t{0}, std::size_t{4096}, std::size_t{70'001}}) {
    std::size_t next = input.find("\r\n", offset);
    std::vector<std::string> rest{input.substr(offset, next - offset)};
    std::string after = input.substr(next + 2);
    for (std::size_t at = 0; at < after.size();) {
      std::size_t end = after.find("\r\n", at);
      rest.push_back(after.substr(at, end - at));
      at = end + 2;
    }
    int handle = ::open(dir.file("input").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(::lseek(handle, static_cast<off_t>(offset), SEEK_SET), static_cast<off_t>(offset));
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.stdinHandle = handle;
    auto result = testing_support::run(testing_support::programPath("seqlin"), options);
    ::close(handle);
    EXPECT_EQ(result.exitStatus, 0) << offset;
    EXPECT_TRUE(result.output == byteSorted(rest)) << offset << ": output differs";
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
  // 40M holds the lines in several chunks in memory; 16M, the floor, and
  // any smaller budget make runs of them.
  const std::vector<std::string> arguments[] = {{"-t", "1"},
                                                {"-t", "2"},
                                                {"-t", "7"},
                                                {"-m", "40M", "-t", "1"},
                                                {"-m", "40M", "-t", "3"},
                                                {"-m", "40M"},
                                                {"-m", "16M", "-t", "4"},
                                                {"-m", "1", "-t", "2"}};
  std::vector<std::string> lines = logLines();
  std::string expected = byteSorted(lines);
  std::vector<std::string> shuffled = lines;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  // Sorted but for one line in 50, which stands 2000 lines after its place.
  std::vector<std::string> farOut = lines;
  std::sort(farOut.begin(), farOut.end());
  for (std::size_t i = 0; i + 2001 < farOut.size(); i += 50)
    std::rotate(farOut.begin() + static_cast<std::ptrdiff_t>(i),
                farOut.begin() + static_cast<std::ptrdiff_t>(i + 1),
                farOut.begin() + static_cast<std::ptrdiff_t>(i + 2001));
  const std::pair<const char*, std::string> inputs[] = {
      {"in order", crlfJoined(lines)},
      {"shuffled", crlfJoined(shuffled)},
      {"few lines far out of order", crlfJoined(farOut)}};
  for (const auto& [order, input] : inputs) {
    for (const auto& args : arguments) {
      std::string shown = shownArguments(args) + ", " + order;
      auto result = sort(input, args);
      EXPECT_EQ(result.exitStatus, 0) << shown;
      EXPECT_TRUE(result.output == expected) << shown << ": output differs";
      EXPECT_EQ(result.errors, "") << shown;
      EXPECT_TRUE(leftInTempDir().empty()) << shown;
      shown += ", piped";
      result = sortPiped(input, args);
      EXPECT_EQ(result.exitStatus, 0) << shown;
      EXPECT_TRUE(result.output == expected) << shown << ": output differs";
      EXPECT_EQ(result.errors, "") << shown;
      EXPECT_TRUE(leftInTempDir().empty()) << shown;
    }
  }
}

} // namespace
