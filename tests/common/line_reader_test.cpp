#include "common/line_reader.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

namespace {

using testing_support::ScopedTempDir;
using Status = rt::LineReader::Status;

// Every line a file gives, read with the given block size.
std::vector<std::string> linesOf(std::string_view bytes, std::size_t blockSize,
                                 bool* endBeforeFirst = nullptr) {
  ScopedTempDir dir;
  std::string path = dir.file("f");
  testing_support::writeFile(path, bytes);
  int fd = ::open(path.c_str(), O_RDONLY);
  rt::LineReader reader(fd, blockSize);
  std::vector<std::string> lines;
  bool end = false;
  EXPECT_EQ(reader.atEnd(end), Status::Line);
  if (endBeforeFirst)
    *endBeforeFirst = end;
  while (!end) {
    std::string_view line;
    EXPECT_EQ(reader.readLine(line, 32766), Status::Line);
    lines.emplace_back(line);
    EXPECT_EQ(reader.atEnd(end), Status::Line);
  }
  std::string_view none;
  EXPECT_EQ(reader.readLine(none, 32766), Status::End);
  ::close(fd);
  return lines;
}

struct ByteCase {
  std::string_view name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineReader, ByteRules) {
  using namespace std::string_literals;
  const ByteCase cases[] = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"no end on last line", "a\r\nb", {"a", "b"}},
      {"lf only", "a\nb\n", {"a\nb\n"}},
      {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
      {"extra lf", "a\r\n\n", {"a", "\n"}},
      {"lf then cr stays", "a\n\rb\r\n", {"a\n\rb"}},
      {"lf run then cr", "a\n\n\rb\rc", {"a\n\n\rb", "c"}},
      {"nul dropped", "a\0b\r\n"s, {"ab"}},
      {"ctrl-z ends",
       "a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"ctrl-z ends line", "a\x1a", {"a"}},
      {"ctrl-z after cr",
       "a\r\x1a"
       "b",
       {"a"}},
      {"lone cr", "a\rb\r", {"a", "b"}},
      {"empty", "", {}},
      {"ctrl-z first",
       "\x1a"
       "abc",
       {}},
  };
  for (const auto& c : cases) {
    for (std::size_t block : {1u, 2u, 3u, 4096u}) {
      EXPECT_EQ(linesOf(c.bytes, block), c.lines) << c.name << " block " << block;
    }
  }
}

TEST(LineReader, LongLinesAcrossBlocks) {
  std::string line(20000, 'x');
  line[19999] = 'y';
  std::string bytes = line + "\r\n" + line;
  std::vector<std::string> expected{line, line};
  EXPECT_EQ(linesOf(bytes, 4096), expected);
  // Lines across several words of the scan, with a NUL, and a TAB that the
  // scan marks but that needs no rule, at each position.
  for (std::size_t at = 0; at < 200; ++at) {
    std::string l(200, 'q');
    l[at] = '\0';
    l[199 - at] = '\t';
    std::string want = l;
    want.erase(at, 1);
    for (std::size_t block : {64u, 100u, 4096u})
      EXPECT_EQ(linesOf(l + "\r\n" + l, block), (std::vector<std::string>{want, want}))
          << at << " block " << block;
  }
}

TEST(LineReader, TooLongLine) {
  ScopedTempDir dir;
  std::string path = dir.file("f");
  for (std::size_t length : {32766u, 32767u}) {
    testing_support::writeFile(path, std::string(length, 'a') + "\r\n");
    int fd = ::open(path.c_str(), O_RDONLY);
    rt::LineReader reader(fd, 1000);
    std::string_view line;
    EXPECT_EQ(reader.readLine(line, 32766), length <= 32766 ? Status::Line : Status::TooLong);
    ::close(fd);
  }
}

} // namespace
