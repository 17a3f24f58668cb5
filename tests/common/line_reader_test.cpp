/*
 * Checks how rt::LineReader splits a file into lines and how the host code lists the bytes at
 * which a line may stop. Most tests write a file, read it back through linesOf with several block
 * sizes, and expect the same lines for each size, with and without reading ahead. The listing is
 * tested apart: the plain version is checked byte by byte, then serves as the measure for the
 * vector versions.
 */
#include "common/line_reader.h"

#include "common/host/byte_marks.h"
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <vector>

namespace {

using testing_support::ScopedTempDir;
using Status = rt::LineReader::Status;

using ReadAhead = rt::LineReader::ReadAhead;

// Every line a file gives, read with the given block size.
std::vector<std::string> linesOf(std::string_view bytes, std::size_t blockSize,
                                 ReadAhead readAhead = ReadAhead::No) {
  ScopedTempDir dir;
  std::string path = dir.file("f");
  testing_support::writeFile(path, bytes);
  int fd = ::open(path.c_str(), O_RDONLY);
  rt::LineReader reader(fd, blockSize, nullptr, readAhead);
  std::vector<std::string> lines;
  bool end = false;
  // The status tells whether the check worked; the answer itself is in end, which is true at once
  // for an empty file.
  EXPECT_EQ(reader.atEnd(end), Status::Line);
  while (!end) {
    std::string_view line;
    EXPECT_EQ(reader.readLine(line, 32766), Status::Line);
    // Copied, because the view owns no bytes and the reader moves on to other blocks.
    lines.emplace_back(line);
    EXPECT_EQ(reader.atEnd(end), Status::Line);
  }
  std::string_view none;
  // One more read past the last line must report the end and not an empty line.
  EXPECT_EQ(reader.readLine(none, 32766), Status::End);
  ::close(fd);
  return lines;
}

struct ByteCase {
  std::string_view name;
  std::string bytes;
  std::vector<std::string> lines;
};

// A CR ends the line and takes one LF after it along. An LF without a CR before it belongs to the
// line, and so does the CR right after it: "a\n\r\rb" gives "a\n\r" and "b", ended by the second
// CR. A NUL is dropped, and Ctrl-Z ends the file.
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
      {"lf after the cr of a line feed run", "a\n\r\nb\r\nc", {"a\n\r\nb", "c"}},
      {"second cr ends the line", "a\n\r\rb", {"a\n\r", "b"}},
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
    // Blocks of 1 to 3 bytes put a block boundary between the bytes of each pair, such as CR and
    // LF.
    for (std::size_t block : {1u, 2u, 3u, 4096u}) {
      for (ReadAhead readAhead : {ReadAhead::No, ReadAhead::Yes})
        EXPECT_EQ(linesOf(c.bytes, block, readAhead), c.lines)
            << c.name << " block " << block << (readAhead == ReadAhead::Yes ? " read ahead" : "");
    }
  }
}

TEST(LineReader, LongLinesAcrossBlocks) {
  std::string line(20000, 'x');
  // A different last byte shows a tail that was lost or joined in the wrong order.
  line[19999] = 'y';
  std::string bytes = line + "\r\n" + line;
  std::vector<std::string> expected{line, line};
  EXPECT_EQ(linesOf(bytes, 4096), expected);
  // Lines across several words of the scan, with a NUL, and a TAB that the
  // scan marks but that needs no rule, at each position.
  for (std::size_t at = 0; at < 200; ++at) {
    std::string l(200, 'q');
    l[at] = '\0';
    // The TAB never lands on the NUL, since at and 199 - at add up to an odd number.
    l[199 - at] = '\t';
    std::string want = l;
    want.erase(at, 1);
    for (std::size_t block : {64u, 100u, 4096u})
      EXPECT_EQ(linesOf(l + "\r\n" + l, block), (std::vector<std::string>{want, want}))
          << at << " block " << block;
  }
}

// Many short lines of every length, with a lone CR, a NUL or an LF among
// them, in blocks that hold many parts of the reader's list of stops: the
// line ends fall on every place of a window and of a part.
TEST(LineReader, ShortLinesAcrossTheListedParts) {
  std::string bytes;
  std::vector<std::string> expected;
  for (std::size_t i = 0; bytes.size() < 40000; ++i) {
    std::string line(i % 131, static_cast<char>('a' + i % 26));
    std::string written = line;
    // The NUL goes into the written bytes alone, as the reader drops it; the LF below stays part
    // of the expected line. Both are put between two letters, so neither touches a line end, where
    // an LF would be read by other rules.
    if (line.size() >= 2 && i % 7 == 3) {
      written.insert(line.size() / 2, 1, '\0');
    } else if (line.size() >= 2 && i % 11 == 5) {
      line.insert(line.size() / 2, 1, '\n');
      written = line;
    }
    bytes += written + (i % 5 == 2 ? "\r" : "\r\n");
    expected.push_back(line);
  }
  for (std::size_t block : {4095u, 4096u, 12345u, 65536u}) {
    EXPECT_EQ(linesOf(bytes, block), expected) << "block " << block;
    EXPECT_EQ(linesOf(bytes, block, ReadAhead::Yes), expected) << "block " << block;
  }
}

// Every vector width that the processor has lists the stops that the plain
// code lists, for any part of a block.
TEST(LineReader, StopsListedAtEveryWidth) {
  // The fixed seed gives the same block at each run.
  std::mt19937 random(7);
  std::string block(1000, 'x');
  // Besides the four stops there are near misses: other control bytes, and 0x8D, which is CR with
  // the high bit set.
  const char mix[] = {'\r', '\n', '\0', '\x1a', '\t', 'y', '\x8d', '\x0b'};
  for (char& c : block)
    if (random() % 3 == 0)
      c = mix[random() % sizeof mix];
  std::vector<std::uint32_t> plain(block.size() + host::kListSlack);
  std::vector<std::uint32_t> listed(block.size() + host::kListSlack);
  for (std::size_t from = 0; from < block.size(); from += host::kMarkWindow) {
    // The ends lie just before, on and just after 64 bytes from the start, and at the end of the
    // block; the line below keeps them inside it.
    for (std::size_t to : {from + 1, from + 63, from + 64, from + 65, from + 200, block.size()}) {
      to = std::min(to, block.size());
      std::optional<std::size_t> plainCount =
          host::listLineStopsAt(host::MarkWidth::Plain, block.data(), from, to, plain.data());
      ASSERT_TRUE(plainCount);
      std::size_t want = 0;
      for (std::size_t i = from; i < to; ++i) {
        if (block[i] == '\r' || block[i] == '\n' || block[i] == '\0' || block[i] == '\x1a') {
          // Compares with a direct search of the block, so that the plain list is proven before
          // the other widths are measured by it.
          ASSERT_EQ(plain[want++], i);
        }
      }
      ASSERT_EQ(*plainCount, want);
      for (auto width : {host::MarkWidth::Sse2, host::MarkWidth::Avx2, host::MarkWidth::Avx512,
                         host::MarkWidth::Widest}) {
        std::optional<std::size_t> count =
            host::listLineStopsAt(width, block.data(), from, to, listed.data());
        // No count means that the processor lacks this width.
        if (!count)
          continue;
        ASSERT_EQ(*count, *plainCount) << static_cast<int>(width) << " " << from << " " << to;
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(*count),
                               listed.begin()))
            << static_cast<int>(width) << " " << from << " " << to;
      }
    }
  }
}

TEST(LineReader, TooLongLine) {
  ScopedTempDir dir;
  std::string path = dir.file("f");
  // The limit counts the line without its CR LF, so 32766 passes. Blocks of 1000 bytes make the
  // reader add up the length over many of them.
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
