// A log folder that other users share (mode 1777), and a root run in a
// folder that a user owns: every work file is the run's own. "alice" runs
// the repair as uid 23456, "mallory" is uid 12345; root plays both through
// setpriv and setuid, so these tests need root and skip elsewhere.

#include "tests/logsan/logsan_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

using testing_support::cp850;
using testing_support::crlfLines;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::kStampA;
using logsan_test::kStampB;
using logsan_test::refusal;

// Plain numbers are enough: setuid, chown and setpriv need no account of that uid.
constexpr uid_t kAlice = 23456;
constexpr uid_t kMallory = 12345;
const std::string kSetpriv = "/usr/bin/setpriv";

// The second record is stamped earlier than the first, so it is a regression: the log needs a
// repair, and the "login" line goes to the report file.
const std::string kSecret = crlfLines({kStampB + " password=geheim", kStampA + " login"});
const std::string kMallorysBytes = "mallory\r\n";

// lstat looks at the name itself, so a link gives its own mode and not its target's. A missing
// file leaves st zeroed and gives 0.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return static_cast<unsigned>(st.st_mode) & 07777u;
}

// A missing file gives 0, which is also root's uid, so a check for root needs another one that the
// file exists.
uid_t ownerOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_uid;
}

// A file of `owner` with `mode`.
void writeFileOf(uid_t owner, const std::string& path, std::string_view bytes, mode_t mode) {
  // The file is written as root and then handed over; the chmod makes the mode exact whatever the
  // umask is. A failed ASSERT leaves only this helper, not the test that called it.
  writeFile(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Another user's process that opens a file for reading as that user and
// holds the descriptor until it is asked for everything it can read
// through it.
class HeldByAnother {
public:
  // Returns once the child has reported whether it could open the file, so whatever the test does
  // next happens with the descriptor already held. ask_ carries the request to the child, answer_
  // its report and later the file's bytes.
  HeldByAnother(uid_t user, const std::string& path) {
    if (::pipe(ask_) != 0 || ::pipe(answer_) != 0)
      return;
    pid_ = ::fork();
    // The child stays inside this block and leaves by _exit, so it never runs on into the test or
    // its cleanup.
    if (pid_ == 0) {
      char go = 0;
      int fd = -1;
      // The group goes first: once setuid has given up root, setgid to another group would fail.
      if (::setgid(user) == 0 && ::setuid(user) == 0)
        fd = ::open(path.c_str(), O_RDONLY);
      char opened = fd >= 0 ? 'y' : 'n';
      static_cast<void>(::write(answer_[1], &opened, 1));
      // Waits here for the byte that readAll sends.
      static_cast<void>(::read(ask_[0], &go, 1));
      static char buffer[65536];
      // Access is checked when a file is opened, not at each read. The child therefore gets
      // whatever has been added to this file since, even if its mode or owner now shuts the user
      // out.
      for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        static_cast<void>(::write(answer_[1], buffer, static_cast<std::size_t>(got)));
      ::_exit(0);
    }
    ::close(ask_[0]);
    ::close(answer_[1]);
    char opened = 0;
    // A child that ended without reporting gives 0 bytes here, and so counts as not holding.
    holding_ = ::read(answer_[0], &opened, 1) == 1 && opened == 'y';
  }
  ~HeldByAnother() {
    if (pid_ > 0) {
      ::close(ask_[1]);
      ::close(answer_[0]);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would close the same descriptors and wait for the same child again.
  HeldByAnother(const HeldByAnother&) = delete;
  HeldByAnother& operator=(const HeldByAnother&) = delete;

  bool holding() const { return holding_; }
  // Can be called once, as it uses up both pipes. The loop ends when the child exits and so closes
  // the last write end of answer_; the constructor closed this process's own, without which the
  // end would never come.
  std::string readAll() {
    char go = 1;
    static_cast<void>(::write(ask_[1], &go, 1));
    ::close(ask_[1]);
    std::string read;
    char buffer[4096];
    for (ssize_t got; (got = ::read(answer_[0], buffer, sizeof buffer)) > 0;)
      read.append(buffer, static_cast<std::size_t>(got));
    ::close(answer_[0]);
    ::waitpid(pid_, nullptr, 0);
    // Tells the destructor that the pipes are closed and the child has been waited for.
    pid_ = -1;
    return read;
  }

private:
  int ask_[2] = {-1, -1};
  int answer_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

class SharedFolder : public logsan_test::RepairFolder {
public:
  // A skip returns before the base class has set anything up, and the test body does not run.
  void SetUp() override {
    if (!testing_support::runningAsRoot() || !fs::exists(kSetpriv))
      GTEST_SKIP() << "playing other users needs root and setpriv";
    RepairFolder::SetUp();
    // Alice and mallory must be able to pass through this folder to start the programs in it.
    fs::permissions(tools.path(), fs::perms(0755), fs::perm_options::replace);
  }
  // The folder open to all, sticky, and alice's secret log in it.
  void shareFolder() {
    // In a sticky folder anyone may create files, but a file can be removed or renamed only by its
    // owner, the folder's owner or root. Alice therefore cannot clear mallory's files out of the
    // way.
    ASSERT_EQ(::chmod(logs.path().c_str(), 01777), 0);
    writeFileOf(kAlice, log("A.ORV"), kSecret, 0600);
    writeFileOf(kAlice, log("Z.ORV"), crlfLines({"z"}), 0600);
  }
  // logsan run by `user` with the umask 077.
  testing_support::RunResult runLogsanAs(uid_t user, testing_support::RunOptions options = {}) {
    // Directory, output file and arguments are set here whatever the caller passed; only the other
    // options count. The output goes to the tools folder so that it does not turn up among the
    // logs.
    options.directory = logs.path();
    options.stdoutFile = tools.file("stdout.txt");
    // setpriv changes the user, then the shell sets the umask and becomes logsan: with -c, the
    // argument after the script is its $0, here the program's path.
    options.arguments = {"--reuid=" + std::to_string(user),
                         "--regid=" + std::to_string(user),
                         "--clear-groups",
                         "/bin/sh",
                         "-c",
                         "umask 077 && exec \"$0\"",
                         tools.file("logsan")};
    // try_emplace keeps a COMSPEC that the caller chose.
    options.environment.try_emplace("COMSPEC", std::nullopt);
    return testing_support::run(kSetpriv, options);
  }
};

TEST_F(SharedFolder, WorkFileThatIsNotTheRunsOwnIsNeverWrittenThrough) {
  struct Case {
    const char* name;
    std::function<void(SharedFolder&)> arrange;
    std::string reason;
    // Null when those bytes lie outside the log folder, in the file that is mounted.
    const char* untouched; // the file that must keep mallory's bytes
  };
  const std::string mounted = tools.file("mounted");
  const Case cases[] = {
      {"another user's seqlin.out",
       [](SharedFolder& folder) {
         writeFileOf(kMallory, folder.log("seqlin.out"), kMallorysBytes, 0666);
       },
       "seqlin.out: Datei eines anderen Benutzers", "seqlin.out"},
      {"another user's LINEDROP.out",
       [](SharedFolder& folder) {
         writeFileOf(kMallory, folder.log("LINEDROP.out"), kMallorysBytes, 0666);
       },
       "LINEDROP.out: Datei eines anderen Benutzers", "LINEDROP.out"},
      {"a mount point at seqlin.out",
       [&](SharedFolder& folder) {
         // Mallory's file is laid over an empty one of alice's, so anything written to seqlin.out
         // would land in the file outside the folder. Both have to exist before the mount.
         writeFileOf(kMallory, mounted, kMallorysBytes, 0666);
         writeFileOf(kAlice, folder.log("seqlin.out"), "", 0644);
         ASSERT_EQ(
             ::mount(mounted.c_str(), folder.log("seqlin.out").c_str(), nullptr, MS_BIND, nullptr),
             0);
       },
       "seqlin.out: Einhängepunkt", nullptr},
  };
  for (const Case& c : cases) {
    // Clears the work files of the case before; shareFolder then writes both logs anew.
    for (const char* name : {"seqlin.out", "LINEDROP.inp", "LINEDROP.out"})
      fs::remove(log(name));
    shareFolder();
    c.arrange(*this);
    // The mount has to go right after the run, as a name that is still a mount point cannot be
    // removed for the next case. In the other cases there is nothing to unmount and the call just
    // fails.
    auto result = runLogsanAs(kAlice);
    ::umount2(log("seqlin.out").c_str(), MNT_DETACH);
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << c.name << result.output;
    EXPECT_EQ(readFile(log("A.ORV")), kSecret) << c.name;
    EXPECT_NE(result.output.find(refusal("A.ORV", c.reason)), std::string::npos)
        << c.name << result.output;
    EXPECT_EQ(readFile(c.untouched ? log(c.untouched) : mounted), kMallorysBytes) << c.name;
    for (const char* name : {"LINEDROP.inp", "LINEDROP.out"}) {
      // Mallory's own 0666 files are left out by the owner check. What alice's run made must give
      // group and others nothing: 0600 & 077 is 0, while 0640 & 077 would be 040.
      if (fileExists(log(name)) && ownerOf(log(name)) == kAlice) {
        EXPECT_EQ(modeOf(log(name)) & 077, 0u) << c.name << name;
      }
    }
  }
}

TEST_F(SharedFolder, LinedropOutputThatOthersMayWriteIsRefused) {
  shareFolder();
  std::string filter = realProgram("linedrop");
  // The real filter does its work and the result is correct; only the mode changes afterwards. Its
  // status is saved first, because chmod would overwrite $?.
  installStandIn("linedrop",
                 "\"" + filter + "\" \"$@\"; status=$?; chmod 666 LINEDROP.out\nexit $status");
  fs::permissions(tools.file("linedrop"), fs::perms(0755), fs::perm_options::replace);
  auto result = runLogsanAs(kAlice);
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusRegressed) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), kSecret);
  EXPECT_NE(result.output.find(refusal("A.ORV", "LINEDROP.out: auch von anderen beschreibbar")),
            std::string::npos)
      << result.output;
}

TEST_F(SharedFolder, ListingOfAnotherUserIsNeverRead) {
  shareFolder();
  // Its mode would let alice read and write it, so the refusal rests on the owner alone.
  writeFileOf(kMallory, log("logsan.tmp"), "a.orv\r\n", 0666);
  auto result = runLogsanAs(kAlice);
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble);
  EXPECT_EQ(readFile(log("A.ORV")), kSecret);
  // The refused listing is neither overwritten nor removed.
  EXPECT_EQ(readFile(log("logsan.tmp")), "a.orv\r\n");
  EXPECT_TRUE(result.errors.ends_with(
      testing_support::ownText("logsan: logsan.tmp: Datei eines anderen Benutzers\n")))
      << result.errors;
}

TEST_F(SharedFolder, ListedNameThatIsNoPlainEntryIsSkipped) {
  // A log in a private folder beside the log folder, and the log still
  // being written, named in ways that reach them from the listing.
  testing_support::ScopedTempDir beside;
  fs::create_directory(beside.file("priv"));
  writeFile(beside.file("priv/x.orv"), original);
  fs::create_directory(beside.file("logs"));
  fs::copy(log("A.ORV"), beside.file("logs/A.ORV"));
  writeFile(beside.file("logs/z.orv"), original);
  // Answers the dir command with a listing of its own and hands the other commands on to the real
  // interpreter. Of the six names, A.ORV is the one to repair; z.orv, the last, counts as the log
  // still being written, and ./z.orv would reach that same file.
  auto listing = installInterpreter(
      "case \"$line\" in dir*) printf 'A.ORV\\r\\n./z.orv\\r\\n../priv/x.orv\\r\\n.\\r\\n..\\r\\n"
      "z.orv\\r\\n' >logsan.tmp; exit 0;; esac\nexec \"$doscmd\" \"$@\"");
  testing_support::RunOptions options;
  options.directory = beside.file("logs");
  options.environment["COMSPEC"] = listing;
  auto result = testing_support::run(tools.file("logsan"), options);
  // A skipped name makes the run end in trouble even though A.ORV was repaired.
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble);
  EXPECT_EQ(readFile(beside.file("logs/A.ORV")), repaired);
  EXPECT_EQ(readFile(beside.file("logs/z.orv")), original);
  EXPECT_EQ(readFile(beside.file("priv/x.orv")), original);
  for (const char* name : {"./z.orv", "../priv/x.orv", ".", ".."}) {
    // The line end before the name ties the match to the start of a line. Without it, the text for
    // "." would also be found at the end of the line for "..".
    EXPECT_NE(result.output.find("\r\n" + std::string(name) +
                                 cp850(" übergangen (unzulässiger Dateiname).\r\n")),
              std::string::npos)
        << name << result.output;
  }
}

TEST_F(SharedFolder, ReportFileIsTheRunsOwnBeforeALogsFirstRecord) {
  struct Case {
    const char* name;
    // logsan runs as root in this test, so 0 means the run's own file.
    uid_t owner;        // of the report file of earlier runs
    bool heldByMallory; // who keeps it open for reading from then on
  };
  const Case cases[] = {
      {"alice's, held open by mallory", 0, true},
      {"mallory's", kMallory, false},
  };
  // Mallory may reach the folder.
  ASSERT_EQ(::chmod(logs.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    writeFile(log("A.ORV"), kSecret);
    ::chmod(log("A.ORV").c_str(), 0600);
    writeFileOf(c.owner, log("logsan.err"), "earlier\r\n", 0644);
    std::optional<HeldByAnother> mallory;
    if (c.heldByMallory) {
      // Has to come before the run: the report is still 0644 and mallory can open it, while
      // afterwards it is 0600.
      mallory.emplace(kMallory, log("logsan.err"));
      ASSERT_TRUE(mallory->holding()) << c.name;
    }
    auto result = runLogsan();
    EXPECT_EQ(result.exitStatus, logsan_test::kStatusClean) << c.name << result.output;
    std::string report = readFile(log("logsan.err"));
    // The earlier lines stay in front, even when the old report belonged to someone else.
    EXPECT_TRUE(report.starts_with("earlier\r\nDatei: A.ORV\r\n")) << c.name << report;
    EXPECT_NE(report.find(kStampA + " login"), std::string::npos) << c.name;
    EXPECT_EQ(ownerOf(log("logsan.err")), 0u) << c.name;
    // The mode of the log, not the 0644 the report had before.
    EXPECT_EQ(modeOf(log("logsan.err")), 0600u) << c.name;
    if (mallory) {
      // Narrowing the mode of the old file would not be enough, as the open descriptor goes on
      // reading. The new records must be in another file than the one mallory holds.
      EXPECT_EQ(mallory->readAll().find("login"), std::string::npos) << c.name;
    }
    fs::remove(log("logsan.err"));
  }
}

TEST_F(SharedFolder, NewReportFileNeverGivesMoreThanTheLogEvenForAMoment) {
  writeFile(log("A.ORV"), kSecret);
  ::chmod(log("A.ORV").c_str(), 0600);
  // The kernel queues the events while logsan runs, and they are read afterwards. IN_NONBLOCK
  // makes the read fail once the queue is empty, which ends the loop below instead of blocking it.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, logs.path().c_str(), IN_CREATE | IN_ATTRIB), 0);
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusClean) << result.output;
  EXPECT_EQ(modeOf(log("logsan.err")), 0600u);
  // The file appears at its name with its access: no change of its mode
  // follows its creation.
  std::vector<std::uint32_t> events;
  // Aligned because the bytes are read in place as inotify_event.
  alignas(inotify_event) char buffer[65536];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    // Events vary in size: a fixed header, then len bytes of name padded with zeros. For
    // "logsan.err" that is 16 + 16 = 32 bytes, as the 11 bytes with the final zero are padded to
    // 16.
    for (char* at = buffer; at < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      // An event on the folder itself has no name, and its len is 0.
      if (event->len > 0 && std::string(event->name) == "logsan.err")
        events.push_back(event->mask & (IN_CREATE | IN_ATTRIB));
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(events, std::vector<std::uint32_t>{IN_CREATE});
}

TEST_F(SharedFolder, ReportFileThatIsALinkIsNeverFollowed) {
  // A root run in a folder that another user owns, who left a link to a
  // file of root's at the report's name.
  testing_support::ScopedTempDir elsewhere;
  writeFile(elsewhere.file("root-only"), "root\r\n");
  ::chmod(elsewhere.file("root-only").c_str(), 0644);
  ASSERT_EQ(::chown(logs.path().c_str(), kMallory, kMallory), 0);
  writeFileOf(kMallory, log("A.ORV"), original, 0600);
  fs::create_symlink(elsewhere.file("root-only"), log("logsan.err"));
  // lchown changes the link, where chown would have given away root's file behind it.
  ASSERT_EQ(::lchown(log("logsan.err").c_str(), kMallory, kMallory), 0);
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble) << result.output;
  EXPECT_EQ(modeOf(elsewhere.file("root-only")), 0644u);
  EXPECT_EQ(readFile(elsewhere.file("root-only")), "root\r\n");
  EXPECT_TRUE(fs::is_symlink(log("logsan.err")));
  EXPECT_EQ(readFile(log("A.ORV")), original);
  // Two messages are due: the log's records could not be reported, and for that reason the log is
  // not repaired either.
  EXPECT_NE(result.output.find(cp850("Keine Einträge für A.ORV in logsan.err (keine reguläre "
                                     "Datei).\r\n")),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(refusal("A.ORV", "logsan.err: keine reguläre Datei")),
            std::string::npos)
      << result.output;
}

TEST_F(SharedFolder, FolderThatTakesNoNewFileGetsNoLineWritten) {
  // Alice's own folder, closed to new files, with the work files of an
  // earlier repair of a public log.
  ASSERT_EQ(::chown(logs.path().c_str(), kAlice, kAlice), 0);
  writeFileOf(kAlice, log("A.ORV"), kSecret, 0600);
  writeFileOf(kAlice, log("Z.ORV"), crlfLines({"z"}), 0600);
  for (const char* name : {"logsan.tmp", "seqlin.out", "LINEDROP.inp", "LINEDROP.out"})
    writeFileOf(kAlice, log(name), "public\r\n", 0644);
  // Without write permission on the folder no file can be created or replaced, but alice can still
  // write into her existing ones. Those are 0644, so lines of the secret log written there would
  // be open to everyone.
  ASSERT_EQ(::chmod(logs.path().c_str(), 0555), 0);
  auto result = runLogsanAs(kAlice);
  ::chmod(logs.path().c_str(), 0755);
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusTrouble);
  // The run already ends at its listing, before it comes to any log.
  EXPECT_TRUE(result.errors.ends_with(
      testing_support::ownText("logsan: logsan.tmp: der Ordner nimmt keine neue Datei an\n")))
      << result.errors;
  EXPECT_EQ(readFile(log("A.ORV")), kSecret);
  for (const char* name : {"seqlin.out", "LINEDROP.inp", "LINEDROP.out"})
    EXPECT_EQ(readFile(log(name)), "public\r\n") << name;
}

TEST_F(SharedFolder, ReadOnlyLogOfOnesOwnNeverBlocksALaterRun) {
  // A read-only log is not repaired, but its work files are the user's to
  // write: the log after it is repaired, and so is the log itself once it
  // may be written.
  ASSERT_EQ(::chown(logs.path().c_str(), kAlice, kAlice), 0);
  writeFileOf(kAlice, log("A.ORV"), original, 0444);
  writeFileOf(kAlice, log("B.ORV"), original, 0644);
  writeFileOf(kAlice, log("Z.ORV"), crlfLines({"z"}), 0644);
  // Run as alice because a mode of 0444 would not stop root from writing.
  auto first = runLogsanAs(kAlice);
  EXPECT_EQ(first.exitStatus, logsan_test::kStatusRegressed) << first.output;
  EXPECT_EQ(readFile(log("A.ORV")), original);
  EXPECT_NE(first.output.find(refusal("A.ORV", "Kopie fehlgeschlagen")), std::string::npos)
      << first.output;
  // B.ORV goes through the same work files right after A.ORV was refused, so nothing read-only may
  // have been left at their names.
  EXPECT_EQ(readFile(log("B.ORV")), repaired);
  // Nor does a report file that the user made read-only.
  ASSERT_EQ(::chmod(log("A.ORV").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(log("logsan.err").c_str(), 0444), 0);
  // Read before the second run, to show that its records are added after the old ones and replace
  // nothing.
  std::string reported = readFile(log("logsan.err"));
  auto second = runLogsanAs(kAlice);
  EXPECT_EQ(second.exitStatus, logsan_test::kStatusClean) << second.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  EXPECT_TRUE(readFile(log("logsan.err")).starts_with(reported + "Datei: A.ORV\r\n"));
}

TEST_F(SharedFolder, HiddenWorkCopiesOfKilledRunsGo) {
  struct Left {
    const char* name;
    uid_t owner;
    bool locked; // by a writer that still runs
    bool stays;
  };
  // A copy goes when it is root's, unlocked, and named after a work file or the report with
  // exactly six characters at the end. Each entry that stays breaks one of these: a lock, another
  // owner, eight characters, or the name of a log.
  const Left left[] = {
      {".seqlin.out.copy-Ab12Cd", 0, false, false},
      {".LINEDROP.out.copy-Ef34Gh", 0, false, false},
      {".logsan.err.copy-Ij56Kl", 0, false, false},
      {".LINEDROP.inp.copy-Mn78Op", 0, true, true},
      {".seqlin.out.copy-Qr90St", kMallory, false, true},
      {".seqlin.out.copy-TooLong1", 0, false, true},
      {".Z.ORV.copy-Uv12Wx", 0, false, true}, // a log's: it may hold an original
  };
  std::vector<int> locks;
  for (const Left& l : left) {
    writeFileOf(l.owner, log(l.name), "left\r\n", 0600);
    if (l.locked) {
      // Stays open until the end of the test, as closing it would release the lock. O_CLOEXEC
      // keeps the descriptor from being passed on to the programs the test starts.
      locks.push_back(::open(log(l.name).c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
  }
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, logsan_test::kStatusClean) << result.output;
  for (const Left& l : left)
    EXPECT_EQ(fileExists(log(l.name)), l.stays) << l.name;

  // linedrop alone removes those of its own work files.
  writeFile(log(".LINEDROP.out.copy-Yz34Ab"), "left\r\n");
  // Of the sorter's naming, so linedrop has to leave it although it is just as old and unlocked.
  writeFile(log(".seqlin.out.copy-Cd56Ef"), "left\r\n");
  testing_support::RunOptions options;
  options.directory = logs.path();
  options.arguments = {"Z.ORV"};
  options.environment["COMSPEC"] = std::nullopt;
  auto alone = testing_support::run(tools.file("linedrop"), options);
  EXPECT_EQ(alone.exitStatus, 0) << alone.output;
  EXPECT_FALSE(fileExists(log(".LINEDROP.out.copy-Yz34Ab")));
  EXPECT_TRUE(fileExists(log(".seqlin.out.copy-Cd56Ef")));
  for (int lock : locks)
    ::close(lock);
}

} // namespace
