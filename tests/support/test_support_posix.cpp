// Test folders and program runs for POSIX hosts.

#include "tests/support/test_support.h"

#include "tests/support/process_end.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// Makes and removes test folders, sets file permissions, and starts programs with their standard
// handles on files or on handles of the caller. run() is start(), wait() and then reading back the
// files, whose paths both sides work out with the same two functions. A StartedProgram owns its
// child: status_ is filled when the child is reaped, and the destructor kills and reaps a child
// whose status was not taken.
extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

namespace {

enum class Immutable { Off, On };

bool setImmutable(const std::string& path, Immutable immutable) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0)
    return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Starts from the flags just read, so the file's other attributes stay as they are.
    flags = immutable == Immutable::On ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

} // namespace

bool runningAsRoot() {
  return ::geteuid() == 0;
}

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (fs::temp_directory_path() / "logsan-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  // Errors go into this code instead of exceptions, which must not leave a destructor.
  std::error_code ignored;
  // Read-only files and folders left by a test must not stop the removal.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The immutable flag has to go first: while it is set, even root can neither change the file's
    // mode nor remove it.
    if (runningAsRoot() && it->is_regular_file(ignored))
      setImmutable(it->path().string(), Immutable::Off);
    // Comes before the iterator moves on, because that is when it opens a folder to go into it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void makeExecutable(const std::string& path) {
  // Mode 0750, whatever the file had before.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
}

bool makeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  // For other users the mode 0444 is enough; for root the result depends on whether the file
  // system takes the flag.
  return !runningAsRoot() || setImmutable(path, Immutable::On);
}

std::string_view hostLineEnd() {
  return "\n";
}

std::string ownText(std::string_view utf8) {
  return std::string(utf8);
}

std::string programPath(std::string_view name) {
  for (const BuiltProgram& program : kBuiltPrograms)
    if (program.name == name)
      return std::string(program.path);
  throw std::runtime_error("the test program does not name " + std::string(name) +
                           " among the programs it starts");
}

std::vector<std::string> environmentWith(const EnvironmentChanges& changes) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::size_t eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" gives A the value "b=c"; an entry without one becomes a
    // name with an empty value.
    env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
  }
  // Applied after the inherited variables, so a change wins; an empty string still sets the
  // variable, while nullopt drops it.
  for (const auto& [key, value] : changes) {
    if (value)
      env[key] = *value;
    else
      env.erase(key);
  }
  std::vector<std::string> entries;
  for (const auto& [key, value] : env)
    entries.push_back(key + "=" + value);
  return entries;
}

std::string searchPathWith(const std::string& directory) {
  const char* path = std::getenv("PATH");
  // With PATH unset or empty no colon is added, because an empty entry after it would mean the
  // current folder.
  return path && *path ? directory + ":" + path : directory;
}

namespace {

std::string stdoutPathOf(const RunOptions& options) {
  return options.stdoutFile.empty() ? options.directory + "/.stdout" : options.stdoutFile;
}

// Beside standard output, unless that is a device, which has no room beside
// it that parallel tests would not share: then in the folder.
std::string stderrPathOf(const RunOptions& options) {
  if (!options.stderrFile.empty())
    return options.stderrFile;
  // With the folder /tmp/t and no file named, errors go to /tmp/t/.stdout.stderr; with /dev/full
  // as standard output, to /tmp/t/.stderr.
  if (!options.stdoutFile.starts_with("/dev/"))
    return stdoutPathOf(options) + ".stderr";
  if (options.directory.empty())
    throw std::runtime_error("standard output " + options.stdoutFile +
                             " and no folder: name the file of standard error");
  return options.directory + "/.stderr";
}

} // namespace

StartedProgram::~StartedProgram() {
  // A child that was already reaped must not be signalled, since its pid may have been given to
  // another process.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void StartedProgram::signal(int number) {
  ::kill(pid_, number);
}

std::optional<int> StartedProgram::waitForExit(std::chrono::milliseconds timeout) {
  // The child has ended by then, so wait() returns at once and stores the status.
  if (!status_ && waitUntilEnded(pid_, timeout))
    wait();
  return status_;
}

int StartedProgram::wait() {
  // A child can be reaped only once; later calls answer from status_.
  if (!status_) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }
  return *status_;
}

std::unique_ptr<StartedProgram> start(const std::string& program, const RunOptions& options) {
  std::vector<std::string> envStrings = environmentWith(options.environment);
  std::vector<char*> envp = pointersTo(envStrings);
  std::vector<std::string> args{program};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  // argv and envp only point into args and envStrings, so both vectors must outlive posix_spawn.
  std::vector<char*> argv = pointersTo(args);

  std::string stdinPath = options.stdinFile.value_or("/dev/null");
  std::string stdoutPath = stdoutPathOf(options);
  std::string stderrPath = stderrPathOf(options);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdinHandle >= 0)
    posix_spawn_file_actions_adddup2(&actions, options.stdinHandle, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
  if (options.stdoutHandle >= 0)
    posix_spawn_file_actions_adddup2(&actions, options.stdoutHandle, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The child carries out the actions in the order they were added. With the folder change last,
  // relative paths of the files above are looked up from the test's own folder.
  if (!options.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag posix_spawn ignores the set of signals given above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    throw std::runtime_error("cannot start " + program);
  return std::make_unique<StartedProgram>(pid);
}

RunResult run(const std::string& program, const RunOptions& options) {
  // Waits without a deadline. The temporary object ends with this statement, and its destructor
  // does nothing because wait() has stored the status.
  int status = start(program, options)->wait();
  RunResult result;
  // At most one of the two cases fills the result: exit code 3 gives exitStatus 3 and signal 0,
  // death by SIGKILL gives exitStatus -1 and signal 9.
  if (WIFEXITED(status))
    result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  std::string stdoutPath = stdoutPathOf(options);
  std::string stderrPath = stderrPathOf(options);
  // Output sent to the caller's own handle is not read here, so result.output stays empty.
  if (options.stdoutHandle < 0)
    result.output = readFile(stdoutPath);
  result.errors = readFile(stderrPath);
  // Only files whose names were chosen here are removed, after they were read; files that the
  // caller named stay.
  if (options.stdoutFile.empty() && options.stdoutHandle < 0)
    fs::remove(stdoutPath);
  if (options.stderrFile.empty())
    fs::remove(stderrPath);
  return result;
}

} // namespace testing_support
