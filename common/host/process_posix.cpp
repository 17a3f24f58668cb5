// Process services for POSIX hosts. Only generic POSIX code lives here.

#include "common/host/process.h"

#include "common/host/errno_posix.h"

#include <cerrno>
#include <climits>
#include <initializer_list>
#include <span>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host {

namespace {

// Starts `program` with `arguments` after its name and the standard handles
// given (kInvalidHandle: inherited), and waits for its end.
Outcome spawnAndWait(const std::string& program, std::span<const std::string> arguments,
                     NativeHandle standardInput, NativeHandle standardOutput) {
  Outcome outcome;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (standardInput != kInvalidHandle)
    posix_spawn_file_actions_adddup2(&actions, standardInput, STDIN_FILENO);
  if (standardOutput != kInvalidHandle)
    posix_spawn_file_actions_adddup2(&actions, standardOutput, STDOUT_FILENO);

  // The child starts with the default handling of the break signals, so
  // that Ctrl+C reaches it even while the parent ignores it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  int error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    outcome.startError = fromErrno(error);
    return outcome;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.exitStatus = -1;
      return outcome;
    }
  }
  if (WIFEXITED(status))
    outcome.exitStatus = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    outcome.endedBySignal = WTERMSIG(status);
  return outcome;
}

} // namespace

Outcome runAndWait(const StartRequest& request) {
  return spawnAndWait(request.program, request.arguments, request.standardInput,
                      request.standardOutput);
}

Outcome runCommandLine(const CommandLineRequest& request) {
  std::vector<std::string> arguments;
  if (!request.commandLine.empty())
    arguments = {std::string(kInterpreterLineSwitch), request.commandLine};
  return spawnAndWait(request.interpreter, arguments, kInvalidHandle, kInvalidHandle);
}

std::optional<std::string> environmentEntry(std::string_view prefix) {
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.substr(0, prefix.size()) == prefix)
      return std::string(text.substr(prefix.size()));
  }
  return std::nullopt;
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

bool isExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace host
