// Process services for POSIX hosts. Generic POSIX code, and where the host
// has them Linux's process descriptors and the process states in /proc.

#include "common/host/process.h"

#include "common/host/errno_posix.h"
#include "common/host/file.h"
#include "common/host/path.h"
#include "common/host/signals_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <thread>
#include <utility>

extern char** environ;

namespace host {

namespace {

// A program ended by a signal reports 128 plus its number, as shells do.
constexpr int kSignalStatusBase = 128;

// An object of the spawn interface (file actions or attributes), destroyed
// with this wrapper once it was made.
template <typename Object, int (*kMake)(Object*), int (*kDestroy)(Object*)> class SpawnObject {
public:
  SpawnObject() = default;
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  ~SpawnObject() {
    // Destroying an object that was made cannot fail.
    if (made_)
      static_cast<void>(kDestroy(&object_));
  }

  // The host's error number, or 0.
  int make() {
    int error = kMake(&object_);
    made_ = error == 0;
    return error;
  }
  Object* get() { return &object_; }

private:
  Object object_{};
  bool made_ = false;
};

using FileActions = SpawnObject<posix_spawn_file_actions_t, &posix_spawn_file_actions_init,
                                &posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, &posix_spawnattr_init, &posix_spawnattr_destroy>;

// The child's standard handles (kInvalidHandle: inherited) and its signal
// handling: it starts with the default handling of every signal that this
// process changes, but keeps ignoring what the caller of this process had
// ignored at its start, and with no signal blocked, so that Ctrl+C reaches
// it even while the parent ignores it and its own waits see their
// children. The host's error number, or 0.
struct StandardHandles {
  NativeHandle input = kInvalidHandle;
  NativeHandle output = kInvalidHandle;
  NativeHandle error = kInvalidHandle;
};

int prepareStart(FileActions& actions, SpawnAttributes& attributes,
                 const StandardHandles& standard) {
  if (int error = actions.make(); error != 0)
    return error;
  for (auto [handle, target] :
       {std::pair{standard.input, STDIN_FILENO}, std::pair{standard.output, STDOUT_FILENO},
        std::pair{standard.error, STDERR_FILENO}}) {
    if (handle == kInvalidHandle)
      continue;
    if (int error = posix_spawn_file_actions_adddup2(actions.get(), handle, target); error != 0)
      return error;
  }
  if (int error = attributes.make(); error != 0)
    return error;
  sigset_t defaults = signalsDefaultInChildren();
  sigset_t none;
  static_cast<void>(sigemptyset(&none)); // cannot fail: the set is given
  if (int error = posix_spawnattr_setsigdefault(attributes.get(), &defaults); error != 0)
    return error;
  if (int error = posix_spawnattr_setsigmask(attributes.get(), &none); error != 0)
    return error;
  return posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// True while the process `id` exists and has not ended. An ended process
// that no wait has taken yet is a zombie, which signals still reach: its
// state in /proc says so, where the host has /proc.
bool isRunning(pid_t id) {
  if (::kill(id, 0) != 0 && errno != EPERM)
    return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(id));
  std::FILE* stat = std::fopen(path, "re");
  if (!stat)
    return true; // no /proc to ask: the process exists
  char line[512];
  std::size_t got = std::fread(line, 1, sizeof line - 1, stat);
  std::fclose(stat);
  line[got] = '\0';
  // The state follows the name in parentheses, which may hold anything.
  const char* name = std::strrchr(line, ')');
  if (!name || name[1] != ' ')
    return true;
  return name[2] != 'Z' && name[2] != 'X';
}

// A handle on the child that tells when it has ended, whatever becomes of
// its status: Linux's process descriptor. -1 where the host has none, or
// when the child has already gone.
class ChildWatch {
public:
  explicit ChildWatch(pid_t child) : child_(child) {
#if defined(SYS_pidfd_open)
    watch_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#endif
  }
  ~ChildWatch() {
    if (watch_ >= 0)
      ::close(watch_);
  }
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  // Returns once the child has ended; its status is no longer to be had.
  void untilEnded() const {
    if (watch_ >= 0) {
      pollfd ended{watch_, POLLIN, 0};
      while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
      }
      return;
    }
    // Without a process descriptor: a wait that leaves the status where it
    // is returns once the child has ended, as a zombie too.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) {
        // No wait sees it: while it exists and is no zombie. Its number
        // could go to a new process only once it has been reaped.
        while (isRunning(child_))
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      }
    }
  }

private:
  pid_t child_;
  int watch_ = -1;
};

// Waits for the end of `child`. A wait that fails (the status was taken
// elsewhere, or the host refuses it) still returns only once the child has
// ended, with the status unknown.
ProcessEnd waitForEnd(pid_t child) {
  ChildWatch watch(child);
  ProcessEnd end;
  int status = 0;
  for (;;) {
    if (::waitpid(child, &status, 0) >= 0)
      break;
    if (errno != EINTR) {
      watch.untilEnded();
      end.exitStatus = -1;
      return end;
    }
  }
  if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.exitStatus = kSignalStatusBase + WTERMSIG(status);
    end.endedByBreak = WTERMSIG(status) == SIGINT;
  } else {
    end.exitStatus = -1;
  }
  return end;
}

// Starts `program` with `arguments` after its name and the standard handles
// given (kInvalidHandle: inherited), and waits for its end.
Result<ProcessEnd> spawnAndWait(const std::string& program, std::span<const std::string> arguments,
                                const StandardHandles& standard) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  int error = 0;
  {
    FileActions actions;
    SpawnAttributes attributes;
    error = prepareStart(actions, attributes, standard);
    if (error == 0)
      error = posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), argv.data(),
                          environ);
  }
  if (error != 0)
    return fromErrno(error);
  return waitForEnd(child);
}

} // namespace

Result<ProcessEnd> runAndWait(const StartRequest& request) {
  return spawnAndWait(request.program, request.arguments,
                      {request.standardInput, request.standardOutput, kInvalidHandle});
}

Result<ProcessEnd> runCommandLine(const CommandLineRequest& request) {
  std::vector<std::string> arguments;
  if (!request.commandLine.empty())
    arguments = {std::string(kInterpreterLineSwitch), request.commandLine};
  return spawnAndWait(request.interpreter, arguments,
                      {kInvalidHandle, request.standardOutput, request.standardError});
}

Result<Pipe> makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return fromErrno(errno);
  return Pipe{FileHandle(ends[0]), FileHandle(ends[1])};
}

std::optional<std::string> environmentVariable(std::string_view name) {
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
      return std::string(text.substr(name.size() + 1));
  }
  return std::nullopt;
}

bool standsLiterallyInQuotes(std::string_view name) {
  for (char c : name)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20)
      return false;
  return true;
}

bool isHostHelpSwitch(std::string_view) {
  return false; // "/?" names a path here
}

Result<void> changeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0)
    return errno == ENOENT ? Error(ErrorKind::PathNotFound, ENOENT) : fromErrno(errno);
  return {};
}

std::optional<std::string> programDirectory() {
  // Linux names the program file of a process under /proc; without /proc
  // mounted there is no answer, and no guess is made.
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0 || path[0] != '/')
    return std::nullopt;
  std::string full(path, static_cast<std::size_t>(n));
  std::size_t slash = full.rfind('/');
  return slash == 0 ? std::string("/") : full.substr(0, slash);
}

namespace {

// Where an installation keeps its helper programs, seen from the folder of
// its commands, and the way back: set by the build from its install folders.
constexpr std::string_view kHelpersFromCommands = LOGSAN_HELPERS_FROM_COMMANDS;
constexpr std::string_view kCommandsFromHelpers = LOGSAN_COMMANDS_FROM_HELPERS;

constexpr std::string_view kInterpreterName = "doscmd";

} // namespace

std::optional<std::string> defaultInterpreter() {
  std::optional<std::string> directory = programDirectory();
  if (!directory)
    return std::nullopt;
  // A build tree holds every program in one folder.
  std::string beside = joinPath(*directory, kInterpreterName);
  if (isExecutable(beside))
    return beside;
  std::string installed =
      absolutePath(joinPath(joinPath(*directory, kHelpersFromCommands), kInterpreterName));
  return isExecutable(installed) ? installed : beside;
}

std::vector<std::string> installationDirectories() {
  std::optional<std::string> own = programDirectory();
  if (!own)
    return {};
  std::vector<std::string> directories{*own};
  std::string commands = absolutePath(joinPath(*own, kCommandsFromHelpers));
  if (absolutePath(joinPath(commands, kHelpersFromCommands)) == absolutePath(*own))
    directories.push_back(std::move(commands));
  return directories;
}

bool isExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace host
