/*
 * Exercises the numbered channels on real files in a temporary folder: a test opens a channel by
 * mode letter, prints or reads, closes it, then compares the bytes on disk or the number of the
 * error raised. Errors arrive as rt::FatalEnd exceptions, which errorOf turns into plain numbers
 * so that tables can list them. The open channels are state of the whole process, so the fixture
 * closes them after each test. Output is compared after its channel is closed, because printed
 * text may still be waiting in a buffer until then.
 */
#include "common/channels.h"
#include "common/program_end.h"

#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

using testing_support::readFile;
using testing_support::ScopedTempDir;
using testing_support::writeFile;

// The error number that a channel operation raises, or 0.
template <typename F> int errorOf(F&& operation) {
  // Any exception other than FatalEnd passes through and fails the test, so 0 means that the
  // operation ran to its end.
  try {
    operation();
  } catch (const rt::FatalEnd& error) {
    return error.number();
  }
  return 0;
}

class Channels : public ::testing::Test {
protected:
  // Runs after a failed assertion or a skip too, and before dir is destroyed, so that no channel
  // number stays taken for the next test.
  void TearDown() override { rt::closeAllChannels(); }
  ScopedTempDir dir;
};

// Append overwrites from the mark on and does not cut the file there. With a, 0x1A, b, 0x1A, c the
// three bytes of "y\r\n" go to offsets 1 to 3, and the c at offset 4 survives.
TEST_F(Channels, AppendStartsAtFirstCtrlZOfTheLast128Bytes) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // Puts the mark at offset 0 of a 201-byte file. The last 128 bytes begin at offset 73, so the
  // mark is not seen and the text goes to the very end.
  std::string far(200, 'p');
  const Case cases[] = {
      {"ctrl-z at the end", "x\x1a", "xy\r\n"},
      {"first ctrl-z wins",
       "a\x1a"
       "b\x1a"
       "c",
       "ay\r\nc"},
      {"ctrl-z more than 128 bytes back", "\x1a" + far, "\x1a" + far + "y\r\n"},
      {"plain", "x\r\n", "x\r\ny\r\n"},
      {"empty", "", "y\r\n"},
  };
  for (const auto& c : cases) {
    std::string path = dir.file("log.txt");
    writeFile(path, c.before);
    rt::openChannel("A", 6, path);
    rt::printText(6, "y", rt::LineEnd::Yes);
    rt::closeChannels({6});
    EXPECT_EQ(readFile(path), c.after) << c.name;
  }
}

// Append leaves the Ctrl-Z in place when nothing is printed, while output mode empties the file
// even then. Mode letters count in either case, and R and A create a file that is missing.
TEST_F(Channels, OpenAndCloseWithoutWriting) {
  std::string path = dir.file("keep.txt");
  writeFile(path, "x\x1a");
  rt::openChannel("a", 6, path);
  rt::closeChannels({6});
  EXPECT_EQ(readFile(path), "x\x1a");
  rt::openChannel("O", 6, path);
  // Channel 3 is not open here; closing it is no error.
  rt::closeChannels({6, 3});
  EXPECT_EQ(readFile(path), "");
  std::string created = dir.file("new.txt");
  rt::openChannel("R", 1, created);
  EXPECT_EQ(rt::fileLength(1), 0);
  rt::openChannel("A", 2, dir.file("made.txt"));
  rt::closeAllChannels();
  EXPECT_TRUE(testing_support::fileExists(created));
  EXPECT_TRUE(testing_support::fileExists(dir.file("made.txt")));
}

// Output mode empties a file that holds data and leaves an empty one as it
// is, its time of change too.
TEST_F(Channels, OutputEmptiesOnlyAFileWithData) {
  for (bool withData : {true, false}) {
    std::string path = dir.file("out.txt");
    writeFile(path, withData ? "old\r\n" : "");
    // A time far in the past, in seconds, for both access and change, so that any write to the
    // file shows as a different st_mtim.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    rt::openChannel("O", 3, path);
    rt::closeChannels({3});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mtim.tv_sec == 1000000000, !withData) << withData;
  }
}

// The room set aside for an expected output that is not written is given
// back at the close, and the output is what was printed, however large.
TEST_F(Channels, ExpectedOutputKeepsNoRoomBeyondItsBytes) {
  // One expectation is far above the roughly 1.4 million bytes printed, 64 MiB, and one is below
  // them, 0.
  for (std::int64_t expected : {std::int64_t{64} << 20, std::int64_t{0}}) {
    std::string path = dir.file("out.txt");
    rt::openChannel("O", 3, path);
    rt::expectOutput(3, expected);
    std::string written;
    for (int i = 0; i < 30000; ++i) {
      std::string line(static_cast<std::size_t>(i % 89), static_cast<char>('a' + i % 26));
      rt::printText(3, line, rt::LineEnd::Yes);
      written += line + "\r\n";
    }
    rt::closeChannels({3});
    EXPECT_EQ(readFile(path), written) << expected;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // st_blocks counts units of 512 bytes. The margin of 1 MiB allows for rounding by the file
    // system but would not hide the 64 MiB set aside.
    EXPECT_LT(info.st_blocks * 512, info.st_size + (1 << 20)) << expected;
  }
}

TEST_F(Channels, NamesAreCaseInsensitive) {
  writeFile(dir.file("LINEDROP.inp"), "a\r\n");
  rt::openChannel("I", 1, dir.file("linedrop.inp"));
  EXPECT_EQ(rt::readLine(1), "a");
  rt::openChannel("O", 3, dir.file("LINEDROP.out"));
  // The other spelling leads to the file that channel 3 has open, hence 55 and not a second file.
  EXPECT_EQ(errorOf([&] { rt::openChannel("A", 4, dir.file("linedrop.OUT")); }), 55);
  rt::printText(3, "b", rt::LineEnd::Yes);
  rt::closeAllChannels();
  EXPECT_EQ(readFile(dir.file("LINEDROP.out")), "b\r\n");
  // The file keeps the spelling it was created with.
  EXPECT_FALSE(testing_support::fileExists(dir.file("linedrop.out")));
}

// Several rows hold more than one fault and so fix which check comes first. An empty mode with
// channel 0 and no name gives 54, so the mode is checked first; a wildcard with channel 0 gives 64
// and not 52, so the name is checked before the channel.
TEST_F(Channels, OpenErrorsInTheirOrder) {
  std::string present = dir.file("present.txt");
  writeFile(present, "x");
  // Stays open during the whole table; the rows that expect 55 depend on it.
  rt::openChannel("I", 1, present);
  struct Case {
    const char* name;
    std::string mode;
    int channel;
    std::string file;
    int error;
  };
  const Case cases[] = {
      {"empty mode", "", 0, "", 54},
      {"bad mode", "X", 2, present, 54},
      {"empty name", "I", 0, "", 52},
      {"wildcard before bad channel", "I", 0, dir.file("*.orv"), 64},
      {"forbidden character", "O", 2, dir.file("a;b"), 64},
      {"control byte", "O", 2, dir.file("a\tb"), 64},
      {"channel out of range", "I", 256, present, 52},
      {"channel open", "I", 1, present, 55},
      {"same file for output", "O", 2, present, 55},
      {"missing file", "I", 2, dir.file("missing.txt"), 53},
      {"missing folder", "I", 2, dir.file("nowhere/x.txt"), 76},
      {"missing folder for output", "O", 2, dir.file("nowhere/x.txt"), 76},
      {"directory", "O", 2, dir.path(), 75},
  };
  // A refused open must leave channel 2 free, since later rows and the last open use it again.
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { rt::openChannel(c.mode, c.channel, c.file); }), c.error) << c.name;
  // Two input channels may share a file.
  EXPECT_EQ(errorOf([&] { rt::openChannel("I", 2, present); }), 0);
}

TEST_F(Channels, NoRoomForAnotherDirectoryEntryIsTooManyFiles) {
  testing_support::SmallDisk disk;
  std::string full = dir.file("full");
  // Room for the root and one file.
  if (!disk.mount(full, "64k", 2))
    GTEST_SKIP() << "mounting a file system needs root";
  // Takes the last free entry, so each mode that would create second.txt fails.
  rt::openChannel("O", 1, full + "/first.txt");
  for (const char* mode : {"O", "A", "R"})
    EXPECT_EQ(errorOf([&] { rt::openChannel(mode, 2, full + "/second.txt"); }), 67) << mode;
  // Closed here and not left to TearDown: disk is destroyed at the end of the test body, before
  // TearDown runs, and an open file keeps a mounted file system busy.
  rt::closeAllChannels();
}

TEST_F(Channels, OnlyRegularFilesAndNeverWritingThroughALink) {
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string outside = dir.file("outside.txt");
  writeFile(outside, "outside\r\n");
  std::string link = dir.file("link.txt");
  std::filesystem::create_symlink(outside, link);
  std::string dangling = dir.file("dangling.txt");
  std::filesystem::create_symlink(dir.file("nowhere.txt"), dangling);
  struct Case {
    std::string mode;
    std::string file;
    int error;
  };
  // A FIFO or a device is refused at once, never waited on.
  const Case cases[] = {
      {"I", fifo, 75},
      {"O", fifo, 75},
      {"A", fifo, 75},
      {"R", fifo, 75},
      {"I", "/dev/zero", 75},
      {"O", "/dev/zero", 75},
      {"O", link, 75},
      {"A", link, 75},
      {"A", dangling, 75},
      {"O", dangling, 75},
      {"R", dangling, 75},
      // Reading does not follow a link either: in a shared folder a log's
      // name may become a link to a file that only this user may read.
      {"I", link, 75},
      {"R", link, 75},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { rt::openChannel(c.mode, 3, c.file); }), c.error) << c.mode << c.file;
  EXPECT_EQ(readFile(outside), "outside\r\n");
  // An open through the dangling link must not have created its target.
  EXPECT_FALSE(testing_support::fileExists(dir.file("nowhere.txt")));
}

// Random mode still opens a file that cannot be written, and its length can be read; output and
// append are refused with 75.
TEST_F(Channels, ReadOnlyFileRefusesOutputButOpensRandom) {
  std::string path = dir.file("ro.txt");
  writeFile(path, "abc");
  if (!testing_support::makeReadOnly(path))
    GTEST_SKIP() << "the file system cannot make a file read-only for root";
  EXPECT_EQ(errorOf([&] { rt::openChannel("O", 3, path); }), 75);
  EXPECT_EQ(errorOf([&] { rt::openChannel("A", 3, path); }), 75);
  rt::openChannel("R", 1, path);
  EXPECT_EQ(rt::fileLength(1), 3);
}

// An output channel answers readLine with 62, as an input at its end does, but isAtEnd with 54. A
// channel that was never opened gives 52.
TEST_F(Channels, WrongUseOfChannels) {
  std::string path = dir.file("a.txt");
  writeFile(path, "");
  rt::openChannel("I", 1, path);
  rt::openChannel("O", 3, dir.file("b.txt"));
  EXPECT_TRUE(rt::isAtEnd(1));
  EXPECT_EQ(errorOf([&] { rt::readLine(1); }), 62);
  EXPECT_EQ(errorOf([&] { rt::readLine(3); }), 62);
  EXPECT_EQ(errorOf([&] { rt::isAtEnd(3); }), 54);
  EXPECT_EQ(errorOf([&] { rt::printText(1, "x", rt::LineEnd::Yes); }), 54);
  EXPECT_EQ(errorOf([&] { rt::readLine(9); }), 52);
  EXPECT_EQ(errorOf([&] { rt::printText(9, "x", rt::LineEnd::Yes); }), 52);
}

TEST_F(Channels, LineLimitAndBufferedOutput) {
  std::string path = dir.file("long.txt");
  // The first line has the greatest length allowed, the second is one byte longer and raises error
  // 5.
  writeFile(path, std::string(32766, 'a') + "\r\n" + std::string(32767, 'b') + "\r\n");
  rt::openChannel("I", 1, path);
  EXPECT_EQ(rt::readLine(1).size(), 32766u);
  EXPECT_EQ(errorOf([&] { rt::readLine(1); }), 5);

  // Output longer than one block arrives whole, with no end-of-file mark.
  std::string out = dir.file("out.txt");
  rt::openChannel("O", 3, out);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    rt::printText(3, line, rt::LineEnd::Yes);
    expected += line + "\r\n";
  }
  rt::printNumber(3, 12, rt::LineEnd::No);
  expected += " 12 ";
  // Asked before the close, so the length must include bytes that are still buffered.
  EXPECT_EQ(rt::fileLength(3), static_cast<std::int64_t>(expected.size()));
  rt::closeChannels({3});
  EXPECT_EQ(readFile(out), expected);
}

} // namespace
