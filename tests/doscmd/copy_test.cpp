/*
 * Runs copy commands through the doscmd program in a test folder and compares exit status,
 * messages and the folder's contents afterwards. The listing matters as much as the target's
 * bytes: it shows a second spelling of a name or a leftover of a copy that failed. The first tests
 * run a copy to its end and look at the result. The later ones stop a copy halfway through a large
 * source, then send a signal or swap the target before letting it go on. Cases that need root, a
 * mount or a second user are skipped where the system does not offer them.
 */
#include "tests/doscmd/doscmd_fixture.h"
#include "tests/support/read_hold.h"
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>

namespace {

using testing_support::ownText;

using testing_support::readFile;
using testing_support::writeFile;

namespace fs = std::filesystem;

const std::string kCopied = "        1 Datei(en) kopiert.\r\n";

// More than one read of the copy, with every byte value and DOS line ends.
std::string sampleBytes() {
  // Since 7 is odd, i * 7 runs through all 256 values before it repeats. The byte 0x1A, the end
  // mark of DOS text files, thus comes up early, at i = 150 (1050 = 4 * 256 + 26), and a copy that
  // stopped there would be far too short. The whole is 150007 bytes long.
  std::string bytes;
  for (int i = 0; i < 150000; ++i)
    bytes += static_cast<char>((i * 7) % 256);
  return bytes + "\r\nlast\x1A";
}

// Follows a link to its target. The mask keeps the permission bits with set-user, set-group and
// sticky, and drops the file type.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<unsigned>(st.st_mode) & 07777u;
}

// The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
// 022 a new file gets 0666 & ~022 = 0644.
unsigned newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

class DoscmdCopy : public doscmd_test::DoscmdRun {};

// Both names are typed in another case than on disk. The target keeps its old spelling, and the
// listing shows that no second file "Target.Bin" came into being.
TEST_F(DoscmdCopy, ReplacesExistingTargetAndKeepsItsMode) {
  writeFile(file("source.bin"), sampleBytes());
  writeFile(file("target.bin"), "old");
  fs::permissions(file("target.bin"), fs::perms(0640), fs::perm_options::replace);

  auto result = doscmd("copy SOURCE.BIN Target.Bin");
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.output, kCopied);
  EXPECT_EQ(readFile(file("target.bin")), sampleBytes());
  EXPECT_EQ(modeOf(file("target.bin")), 0640u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"source.bin", "target.bin"}));
}

// A name that matches no file is created just as typed, whether quoted or not, with the mode the
// umask leaves to a new file.
TEST_F(DoscmdCopy, NewTargetTakesTheSpellingGiven) {
  struct Case {
    std::string line;
    std::string created;
  };
  const Case cases[] = {
      {R"(copy "my log.orv" "New Name.ORV")", "New Name.ORV"},
      {R"(copy "SEQLIN.OUT" LINEDROP.inp >nul)", "LINEDROP.inp"},
  };
  writeFile(file("my log.orv"), "a\r\nb\r\n");
  writeFile(file("seqlin.out"), "sorted\r\n");
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, 0) << c.line << result.errors;
    EXPECT_EQ(modeOf(file(c.created)), newFileMode()) << c.line;
  }
  EXPECT_EQ(readFile(file("New Name.ORV")), "a\r\nb\r\n");
  EXPECT_EQ(readFile(file("LINEDROP.inp")), "sorted\r\n");
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"LINEDROP.inp", "New Name.ORV", "my log.orv", "seqlin.out"}));

  // A later copy to another spelling replaces the same file.
  auto again = doscmd("copy seqlin.out linedrop.INP");
  EXPECT_EQ(again.output, kCopied);
  // Still four: linedrop.INP was matched to LINEDROP.inp.
  EXPECT_EQ(entries().size(), 4u);
}

// The cases cover a missing source, a target that is the source in another case, a missing
// argument, and redirections that cannot be opened. They share the two files, so each case relies
// on the one before having changed nothing.
TEST_F(DoscmdCopy, FailureLeavesTheTargetUntouched) {
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"copy missing.txt target.txt", ownText("Datei nicht gefunden - missing.txt\n")},
      {"copy target.txt TARGET.TXT",
       ownText("Eine Datei kann nicht auf sich selbst kopiert werden.\n")},
      {"copy source.txt", ownText("Syntax: copy Quelle Ziel\n")},
      {"copy source.txt target.txt <missing.txt", ownText("Datei nicht gefunden - missing.txt\n")},
      {"copy source.txt target.txt >no/such/out", ownText("Pfad nicht gefunden - no/such/out\n")},
  };
  writeFile(file("source.txt"), "new");
  writeFile(file("target.txt"), "old");
  for (const Case& c : cases) {
    auto result = doscmd(c.line);
    EXPECT_EQ(result.exitStatus, 1) << c.line;
    EXPECT_EQ(result.output, "") << c.line;
    EXPECT_EQ(result.errors, c.message) << c.line;
    EXPECT_EQ(readFile(file("target.txt")), "old") << c.line;
    EXPECT_EQ(entries(), (std::vector<std::string>{"source.txt", "target.txt"})) << c.line;
  }
}

TEST_F(DoscmdCopy, ReadOnlyTargetIsNotReplaced) {
  writeFile(file("source.txt"), "new");
  writeFile(file("target.txt"), "old");
  writeFile(file("mode.txt"), "old");
  fs::permissions(file("mode.txt"), fs::perms(0444), fs::perm_options::replace);
  // The mode alone would not stop root, so this target is protected by other means than its
  // permission bits.
  if (!testing_support::makeReadOnly(file("target.txt")))
    GTEST_SKIP() << "the file system cannot make a file read-only";
  enum class User { Root, Ordinary };
  struct Case {
    std::string target;
    User user;
  };
  const std::string setpriv = "/usr/bin/setpriv";
  // Runs a line either as the user of the tests, which is what User::Root amounts to here, or as
  // uid 65534 by way of setpriv.
  auto doscmdAs = [&](const std::string& line, User user) {
    std::string program = testing_support::programPath("doscmd");
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.arguments = {"/C", line};
    if (user == User::Ordinary) {
      // setpriv takes its own options first, then the program and that program's arguments. The
      // path of doscmd has to be copied into the list before the next line overwrites the
      // variable.
      options.arguments.insert(options.arguments.begin(),
                               {"--reuid=65534", "--regid=65534", "--clear-groups", program});
      program = setpriv;
    }
    return testing_support::run(program, options);
  };
  std::vector<Case> cases = {{"target.txt", User::Root}};
  // Root may write any file, and no rename replaces an immutable one: an
  // ordinary user, in a folder open to all, shows that a target that only
  // its mode protects is refused too. That user must be able to reach the
  // interpreter and the folder.
  std::string notAsOrdinaryUser;
  if (testing_support::runningAsRoot() && fs::exists(setpriv)) {
    // Anyone who may write to a folder may rename a file over another in it, whatever the mode of
    // the file replaced. With the folder open, a refusal can come only from the copy's own look at
    // the target.
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    // A harmless listing shows whether that user gets at both the program and the folder. If not,
    // a failed copy would prove nothing about the target's mode.
    auto probe = doscmdAs("dir source.txt /b", User::Ordinary);
    if (probe.exitStatus == 0 && probe.output == "source.txt\r\n")
      cases.push_back({"mode.txt", User::Ordinary});
    else
      notAsOrdinaryUser = "an ordinary user cannot run doscmd in the test folder here (" +
                          probe.errors + "); only root's immutable target was tried";
  }
  for (const Case& c : cases) {
    std::string line = "copy source.txt " + c.target;
    auto result = doscmdAs(line, c.user);
    EXPECT_EQ(result.exitStatus, 1) << line;
    EXPECT_EQ(result.output, "") << line;
    EXPECT_EQ(result.errors, ownText("Zugriff verweigert - " + c.target + "\n")) << line;
    EXPECT_EQ(readFile(file(c.target)), "old") << line;
    EXPECT_EQ(entries(), (std::vector<std::string>{"mode.txt", "source.txt", "target.txt"}));
  }
  // Skipped only now, after the loop, so the case that could be tried has been checked and its
  // failures are reported.
  if (!notAsOrdinaryUser.empty())
    GTEST_SKIP() << notAsOrdinaryUser;
}

// In a sticky folder a file may be replaced only by its owner, the folder's owner or root, and uid
// 23456 is none of these. The mode 0666 would let that user write into the file in place, so the
// test also rules out falling back to that.
TEST_F(DoscmdCopy, AnotherUsersTargetInASharedFolderIsNeitherReplacedNorWritten) {
  const std::string setpriv = "/usr/bin/setpriv";
  if (!testing_support::runningAsRoot() || !fs::exists(setpriv))
    GTEST_SKIP() << "playing two users needs root and setpriv";
  // A folder open to all and sticky; the target is uid 12345's, open to
  // all; uid 23456 copies onto it.
  fs::permissions(dir.path(), fs::perms(01777), fs::perm_options::replace);
  writeFile(file("source.txt"), "new");
  writeFile(file("theirs.txt"), "theirs");
  ASSERT_EQ(::chown(file("theirs.txt").c_str(), 12345, 12345), 0);
  fs::permissions(file("theirs.txt"), fs::perms(0666), fs::perm_options::replace);
  testing_support::RunOptions options;
  options.directory = dir.path();
  options.arguments = {"--reuid=23456",
                       "--regid=23456",
                       "--clear-groups",
                       testing_support::programPath("doscmd"),
                       "/C",
                       "copy source.txt theirs.txt"};
  auto result = testing_support::run(setpriv, options);
  EXPECT_EQ(result.exitStatus, 1);
  // The new version cannot take the target's owner, let alone its name.
  EXPECT_TRUE(result.errors.ends_with(testing_support::ownText(" - theirs.txt\n")))
      << result.errors;
  EXPECT_EQ(readFile(file("theirs.txt")), "theirs");
  EXPECT_EQ(entries(), (std::vector<std::string>{"source.txt", "theirs.txt"}));
}

// The listing shows that no file called NUL or Nul is made.
TEST_F(DoscmdCopy, NullDeviceInAnyCaseIsNoFile) {
  writeFile(file("source.txt"), "new");
  for (const char* line : {"copy source.txt NUL", "copy source.txt Nul >nul"}) {
    auto result = doscmd(line);
    EXPECT_EQ(result.exitStatus, 0) << line;
    EXPECT_EQ(entries(), std::vector<std::string>{"source.txt"}) << line;
  }
}

// The source of 150007 bytes cannot fit on a disk of 64k, so the copy runs out of room after it
// has begun. The old target must survive, and the unfinished version must not stay beside it.
TEST_F(DoscmdCopy, FullDiskLeavesTheTargetUntouched) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "mounting a small file system needs root";
  testing_support::SmallDisk small;
  if (!small.mount(file("small"), "64k"))
    GTEST_SKIP() << "cannot mount a tmpfs here";
  writeFile(file("big.bin"), sampleBytes());
  writeFile(file("small/target.txt"), "old");

  auto result = doscmd("copy big.bin small/target.txt");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors,
            ownText("Nicht genügend Speicherplatz auf dem Datenträger - small/target.txt\n"));
  EXPECT_EQ(readFile(file("small/target.txt")), "old");
  EXPECT_EQ(entries(file("small")), std::vector<std::string>{"target.txt"});
}

// A replaced target is a new file, which would belong to root here unless the copy handed on
// owner, group and mode.
TEST_F(DoscmdCopy, KeepsOwnerAndGroupOfTheTarget) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "giving a file to another user needs root";
  writeFile(file("source.txt"), "new");
  writeFile(file("target.txt"), "old");
  // Root in a user namespace that maps no other user cannot.
  if (::chown(file("target.txt").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "this system cannot give a file to user 65534";
  fs::permissions(file("target.txt"), fs::perms(0640), fs::perm_options::replace);
  auto result = doscmd("copy source.txt target.txt");
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  struct stat st {};
  ASSERT_EQ(::stat(file("target.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(file("target.txt")), "new");
}

// One link leads to a file and one to nothing. Writing through the first would change outside.txt,
// and through the second would create nowhere.txt; replacing either would leave a regular file in
// place of the link.
TEST_F(DoscmdCopy, NeverReplacesOrWritesThroughALink) {
  writeFile(file("source.txt"), "new");
  writeFile(file("outside.txt"), "outside");
  fs::create_symlink(file("outside.txt"), file("link.txt"));
  fs::create_symlink(file("nowhere.txt"), file("dangling.txt"));
  for (const char* target : {"link.txt", "dangling.txt"}) {
    auto result = doscmd(std::string("copy source.txt ") + target);
    EXPECT_EQ(result.exitStatus, 1) << target;
    EXPECT_EQ(result.errors, ownText(std::string("Zugriff verweigert - ") + target + "\n"));
    EXPECT_TRUE(fs::is_symlink(file(target))) << target;
  }
  EXPECT_EQ(readFile(file("outside.txt")), "outside");
  EXPECT_FALSE(testing_support::fileExists(file("nowhere.txt")));
}

// A copy under way writes a file without a name: nothing of it is seen in
// the folder, and nothing of it is left when the copy ends, however. The
// copy is held in the middle of its source, with the first half written,
// while the test acts.
class CopyTemporaries : public DoscmdCopy {
protected:
  // A source without blocks of its own, of a few steps of the kernel's copy.
  static constexpr std::uintmax_t kSourceSize = std::uintmax_t{64} << 20;

  // True when the process holds a file that has no name.
  static bool holdsNamelessFile(int pid) {
    // Linux shows each open descriptor as a link under /proc, and the link of a file without a
    // name ends in " (deleted)". With the error codes nothing is thrown: a process that is gone
    // gives an empty listing, and a descriptor closed meanwhile gives an empty path, which does
    // not match.
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      std::error_code unreadable;
      if (fs::read_symlink(entry.path(), unreadable).string().ends_with(" (deleted)"))
        return true;
    }
    return false;
  }
  // The copy, held where it reads the middle of its source; the FIFOs of
  // the hold lie outside the folder.
  std::unique_ptr<testing_support::StartedProgram> startHeldCopy(testing_support::ReadHold& hold) {
    // Returns with the copy still held, so the caller has to release the hold before it waits for
    // the exit. The check for a nameless file comes after the wait, when half of the source has
    // been written.
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.arguments = {"/C", "copy big.bin target.txt"};
    options.environment = hold.environment();
    auto copy = testing_support::start(testing_support::programPath("doscmd"), options);
    EXPECT_TRUE(hold.waitUntilHeld(std::chrono::seconds(5))) << "the copy did not get there";
    EXPECT_TRUE(holdsNamelessFile(copy->pid()));
    return copy;
  }
  // Kept in a folder of their own, since the tests compare the whole listing of the copy's folder.
  std::string holdAt(std::string_view name) const { return fifos.file(name); }
  void SetUp() override {
    // The file must exist before it can be resized. Growing it to 64 MiB writes no data; the new
    // part reads as zeros.
    writeFile(file("big.bin"), "");
    fs::resize_file(file("big.bin"), kSourceSize);
    writeFile(file("target.txt"), "old");
  }
  testing_support::ScopedTempDir fifos;
};

TEST_F(CopyTemporaries, NoSignalLeavesAFileBehind) {
  struct Case {
    int signal;
    int endedBy; // a break ends the interpreter by its own signal
  };
  const Case cases[] = {{SIGINT, SIGINT},   {SIGTERM, SIGTERM}, {SIGHUP, SIGHUP},
                        {SIGUSR1, SIGUSR1}, {SIGALRM, SIGALRM}, {SIGKILL, SIGKILL}};
  for (const Case& c : cases) {
    // Each signal gets a new hold under its own name, released after the signal has been sent, so
    // the signal always meets a copy that is half done. SIGKILL cannot be caught: no cleanup code
    // runs, and the nameless file goes when its last descriptor is closed.
    testing_support::ReadHold hold(holdAt("hold-" + std::to_string(c.signal)), kSourceSize / 2);
    auto copy = startHeldCopy(hold);
    copy->signal(c.signal);
    hold.release();
    std::optional<int> status = copy->waitForExit(std::chrono::seconds(5));
    ASSERT_TRUE(status) << c.signal << ": the copy goes on";
    // The status is that of a wait call. An interpreter that caught the signal and ended with an
    // exit code would fail here.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.endedBy)
        << c.signal << ": " << *status;
    EXPECT_EQ(entries(), (std::vector<std::string>{"big.bin", "target.txt"})) << c.signal;
    // Compared inside EXPECT_TRUE so that a failure does not print the target, which could be 64
    // MiB long.
    EXPECT_TRUE(readFile(file("target.txt")) == "old") << c.signal << ": the target changed";
  }
}

TEST_F(CopyTemporaries, WriteBeyondTheFileSizeLimitIsAFailedCopy) {
  writeFile(file("sample.bin"), sampleBytes());
  testing_support::RunOptions options;
  options.directory = dir.path();
  // The shell sets the limit for itself and then becomes doscmd, whose path it gets as $0. Whether
  // the shell counts in units of 512 or 1024 bytes, 64 of them (32768 or 65536) are fewer than the
  // 150007 of the source. A write past the limit raises SIGXFSZ, which by default ends a process,
  // yet an ordinary exit with a message is expected.
  options.arguments = {"-c", "ulimit -f 64 && exec \"$0\" /C \"copy sample.bin target.txt\"",
                       testing_support::programPath("doscmd")};
  auto result = testing_support::run("/bin/sh", options);
  EXPECT_EQ(result.exitStatus, 1) << result.signal;
  EXPECT_EQ(result.errors,
            ownText("Nicht genügend Speicherplatz auf dem Datenträger - target.txt\n"));
  EXPECT_EQ(readFile(file("target.txt")), "old");
  EXPECT_EQ(entries(), (std::vector<std::string>{"big.bin", "sample.bin", "target.txt"}));
}

TEST_F(CopyTemporaries, FileRenamedOntoTheTargetMeanwhileStays) {
  // Held in the middle while another program renames its own file onto the
  // target.
  testing_support::ReadHold hold(holdAt("hold"), kSourceSize / 2);
  auto copy = startHeldCopy(hold);
  // Written under another name and then renamed, so the target's name leads to a different file.
  // Writing into target.txt would have changed the bytes but kept the same file.
  writeFile(file("other.tmp"), "another program's file");
  fs::rename(file("other.tmp"), file("target.txt"));
  hold.release();
  std::optional<int> status = copy->waitForExit(std::chrono::seconds(5));
  ASSERT_TRUE(status) << "the copy goes on";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  // The messages of the started program are read from this file in the test folder.
  EXPECT_EQ(readFile(file(".stdout.stderr")),
            ownText("Die Datei wurde inzwischen durch eine andere ersetzt - target.txt\n"));
  EXPECT_TRUE(readFile(file("target.txt")) == "another program's file") << "the target changed";
  EXPECT_EQ(entries(), (std::vector<std::string>{"big.bin", "target.txt"}));
}

TEST_F(CopyTemporaries, NextCopyRemovesWhatAnEarlierCopyLeft) {
  // A file of the copy's own shape whose writer ended without removing it
  // goes; one whose writer still runs holds its lock and stays, and so do
  // names of other shapes.
  writeFile(file(".target.txt.copy-DEAD01"), "dead");
  writeFile(file(".target.txt.copy-LIVE01"), "live");
  // Seven characters after the dash where the others have six. The next file has the right length
  // but belongs to another target's name.
  writeFile(file(".target.txt.copy-LONGER1"), "other");
  writeFile(file(".other.txt.copy-ABCDEF"), "other");
  // The lock belongs to this open file, so it lasts until the close after the copy has ended. A
  // read-only descriptor is enough for flock.
  int live = ::open(file(".target.txt.copy-LIVE01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  writeFile(file("small.txt"), "new");
  auto result = doscmd("copy small.txt target.txt");
  ::close(live);
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(readFile(file("target.txt")), "new");
  // Only DEAD01 is gone, the one file that has both the right shape and no lock.
  EXPECT_EQ(entries(), (std::vector<std::string>{
                           ".other.txt.copy-ABCDEF", ".target.txt.copy-LIVE01",
                           ".target.txt.copy-LONGER1", "big.bin", "small.txt", "target.txt"}));
}

} // namespace
