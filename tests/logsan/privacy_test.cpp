// Access to a repaired log and to the files that hold its lines: the log
// keeps its mode, owner, group, access list, extended attributes and file
// flags, or is not repaired; no work file lets anyone read what the log
// keeps from them, whatever the umask or the folder's default access list.

#include "tests/logsan/logsan_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

namespace {

using logsan_test::kStatusClean;
using logsan_test::kStatusRegressed;

namespace fs = std::filesystem;

using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::writeFile;

using logsan_test::kStampA;
using logsan_test::kStampB;
using logsan_test::refusal;

// The files of a repair that hold the log's lines.
const char* const kWorkFiles[] = {"seqlin.out", "LINEDROP.inp", "LINEDROP.out", "logsan.err"};

struct stat statOf(const std::string& path) {
  // Zero-filled first, so a path that stat cannot read gives mode 0 and owner 0 instead of stray
  // memory.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

bool hasAccessList(const std::string& path) {
  // A size of 0 asks just for the length of the attribute. The result is negative when the file
  // has no list beyond its mode bits, or when the file system knows none.
  return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// A tool of the host run on a file; false when it is missing or fails.
bool runTool(const std::string& tool, std::vector<std::string> arguments) {
  if (!fs::exists(tool))
    return false;
  testing_support::RunOptions options;
  options.arguments = std::move(arguments);
  options.stdoutFile = "/dev/null";
  options.stderrFile = "/dev/null";
  return testing_support::run(tool, options).exitStatus == 0;
}

class Privacy : public logsan_test::RepairFolder {
public:
  // Work files of an earlier repair of a public log, open to all.
  void leavePublicWorkFiles() {
    for (const char* name : kWorkFiles) {
      // The stale files must stand there with mode 0644 before the run: a repair that merely
      // truncated and refilled them would keep that mode, and the checks on the mode bits would
      // then fail.
      writeFile(log(name), crlfLines({"public"}));
      ::chmod(log(name).c_str(), 0644);
    }
  }
};

// Runs with the umask that most users have.
class WithUmask {
public:
  // umask returns the mask it replaces, so one call both sets the new one and yields the one to
  // put back. The mask belongs to the whole process and is inherited by the programs started from
  // it.
  explicit WithUmask(mode_t mask) : saved_(::umask(mask)) {}
  // Runs on an early return from a failed ASSERT or a skip too, so the mask does not leak into
  // later tests.
  ~WithUmask() { ::umask(saved_); }
  WithUmask(const WithUmask&) = delete;
  WithUmask& operator=(const WithUmask&) = delete;

private:
  mode_t saved_;
};

TEST_F(Privacy, WorkFilesOfAPrivateLogAreAsPrivate) {
  WithUmask usual(022);
  const std::string secret = crlfLines({kStampB + " password=geheim", kStampA + " login"});
  writeFile(log("A.ORV"), secret);
  ::chmod(log("A.ORV").c_str(), 0600);
  leavePublicWorkFiles();
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(statOf(log("A.ORV")).st_mode & 07777, 0600u);
  for (const char* name : kWorkFiles)
    EXPECT_EQ(statOf(log(name)).st_mode & 077, 0u) << name;

  // linedrop on its own treats the copies of the file it is given alike.
  writeFile(log("secret.txt"), secret);
  ::chmod(log("secret.txt").c_str(), 0600);
  leavePublicWorkFiles();
  testing_support::RunOptions options;
  options.directory = logs.path();
  options.arguments = {"secret.txt"};
  options.environment["COMSPEC"] = std::nullopt;
  auto alone = testing_support::run(tools.file("linedrop"), options);
  EXPECT_EQ(alone.exitStatus, 0) << alone.output;
  EXPECT_EQ(readFile(log("LINEDROP.out")), secret);
  for (const char* name : {"LINEDROP.inp", "LINEDROP.out"})
    EXPECT_EQ(statOf(log(name)).st_mode & 077, 0u) << name;
}

TEST_F(Privacy, WorkFilesShareTheGroupThatMayReadTheLog) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "giving a file to a group of which the tests are no member needs root";
  WithUmask usual(022);
  ASSERT_EQ(::chown(log("A.ORV").c_str(), 0, 4), 0);
  ::chmod(log("A.ORV").c_str(), 0640);
  leavePublicWorkFiles();
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  for (const char* name : {"seqlin.out", "LINEDROP.inp", "LINEDROP.out"}) {
    EXPECT_EQ(statOf(log(name)).st_mode & 07777, 0640u) << name;
    EXPECT_EQ(statOf(log(name)).st_gid, 4u) << name;
  }
}

// A report file that another program holds open gives way to a new file
// with its bytes, which keeps the records of earlier logs from whomever the
// old file kept them from, though the log gives more.
TEST_F(Privacy, ReportThatGivesWayKeepsEarlierRecordsAsPrivate) {
  WithUmask usual(022);
  const std::string earlier = "Datei: SECRET.ORV\r\n";
  writeFile(log("logsan.err"), earlier);
  ::chmod(log("logsan.err").c_str(), 0600);
  ::chmod(log("A.ORV").c_str(), 0644);
  int reader = ::open(log("logsan.err").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto result = runLogsan();
  ::close(reader);
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_TRUE(readFile(log("logsan.err")).starts_with(earlier + "Datei: A.ORV\r\n"));
  EXPECT_EQ(statOf(log("logsan.err")).st_mode & 07777, 0600u);
}

TEST_F(Privacy, FoldersDefaultAccessListWidensNothing) {
  ::chmod(log("A.ORV").c_str(), 0640);
  if (!runTool("/usr/bin/setfacl", {"-d", "-m", "u:nobody:rw", logs.path()}))
    GTEST_SKIP() << "this file system takes no access lists";
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  EXPECT_EQ(statOf(log("A.ORV")).st_mode & 07777, 0640u);
  EXPECT_FALSE(hasAccessList(log("A.ORV")));
  for (const char* name : kWorkFiles) {
    EXPECT_FALSE(hasAccessList(log(name))) << name;
    EXPECT_EQ(statOf(log(name)).st_mode & 07, 0u) << name;
  }
}

TEST_F(Privacy, RepairedLogKeepsItsAccessListAttributesAndFlags) {
  bool acl = runTool("/usr/bin/setfacl", {"-m", "u:nobody:r", log("A.ORV")});
  bool attribute = ::setxattr(log("A.ORV").c_str(), "user.origin", "host-7", 6, 0) == 0;
  int fd = ::open(log("A.ORV").c_str(), O_RDONLY);
  int flags = 0;
  bool flag = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_NODUMP_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0)
    ::close(fd);
  if (!acl && !attribute && !flag)
    GTEST_SKIP() << "this file system takes no access lists, extended attributes or flags";
  std::string listBefore(256, '\0');
  ssize_t listSize = ::getxattr(log("A.ORV").c_str(), "system.posix_acl_access", listBefore.data(),
                                listBefore.size());
  auto result = runLogsan();
  EXPECT_EQ(result.exitStatus, kStatusClean) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), repaired);
  if (acl) {
    std::string listAfter(256, '\0');
    ASSERT_EQ(::getxattr(log("A.ORV").c_str(), "system.posix_acl_access", listAfter.data(),
                         listAfter.size()),
              listSize);
    EXPECT_EQ(listAfter, listBefore);
  }
  if (attribute) {
    char value[16] = {};
    EXPECT_EQ(::getxattr(log("A.ORV").c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value), "host-7");
  }
  if (flag) {
    int after = 0;
    int repairedFd = ::open(log("A.ORV").c_str(), O_RDONLY);
    ASSERT_EQ(::ioctl(repairedFd, FS_IOC_GETFLAGS, &after), 0);
    ::close(repairedFd);
    EXPECT_NE(after & FS_NODUMP_FL, 0);
  }
}

TEST_F(Privacy, LogWhoseGroupCannotBeKeptIsNotRepaired) {
  const std::string setpriv = "/usr/bin/setpriv";
  if (!testing_support::runningAsRoot() || !fs::exists(setpriv))
    GTEST_SKIP() << "running as another user needs root and setpriv";
  // The user's own log, of a group that the user is no member of.
  ASSERT_EQ(::chown(log("A.ORV").c_str(), 65534, 4), 0);
  ::chmod(log("A.ORV").c_str(), 0660);
  fs::permissions(logs.path(), fs::perms::all, fs::perm_options::replace);
  fs::permissions(tools.path(), fs::perms(0755), fs::perm_options::replace);
  testing_support::RunOptions options;
  options.directory = logs.path();
  options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", tools.file("logsan")};
  options.environment["COMSPEC"] = std::nullopt;
  auto result = testing_support::run(setpriv, options);
  EXPECT_EQ(result.exitStatus, kStatusRegressed) << result.output;
  EXPECT_EQ(readFile(log("A.ORV")), original);
  struct stat st = statOf(log("A.ORV"));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 4u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_NE(result.output.find(refusal("A.ORV", "Kopie fehlgeschlagen")), std::string::npos)
      << result.output;
}

} // namespace
