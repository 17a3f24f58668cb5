// Process services for POSIX hosts. Only generic POSIX code lives here.

#include "common/host/process.h"

#include "common/host/errno_posix.h"
#include "common/host/path.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <initializer_list>
#include <span>
#include <utility>

extern char** environ;

namespace host {

namespace {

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
// handling: it starts with the default handling of the break signals, so
// that Ctrl+C reaches it even while the parent ignores it. The host's error
// number, or 0.
int prepareStart(FileActions& actions, SpawnAttributes& attributes, NativeHandle standardInput,
                 NativeHandle standardOutput) {
  if (int error = actions.make(); error != 0)
    return error;
  for (auto [handle, target] :
       {std::pair{standardInput, STDIN_FILENO}, std::pair{standardOutput, STDOUT_FILENO}}) {
    if (handle == kInvalidHandle)
      continue;
    if (int error = posix_spawn_file_actions_adddup2(actions.get(), handle, target); error != 0)
      return error;
  }
  if (int error = attributes.make(); error != 0)
    return error;
  sigset_t defaults;
  // Neither fails: the set is given and every signal is one the host has.
  static_cast<void>(sigemptyset(&defaults));
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    static_cast<void>(sigaddset(&defaults, signal));
  if (int error = posix_spawnattr_setsigdefault(attributes.get(), &defaults); error != 0)
    return error;
  return posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF);
}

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

  pid_t child = 0;
  int error = 0;
  {
    FileActions actions;
    SpawnAttributes attributes;
    error = prepareStart(actions, attributes, standardInput, standardOutput);
    if (error == 0)
      error = posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), argv.data(),
                          environ);
  }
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

std::optional<std::string> environmentVariable(std::string_view name) {
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
      return std::string(text.substr(name.size() + 1));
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

std::optional<std::string> defaultInterpreter() {
  std::optional<std::string> directory = programDirectory();
  if (!directory)
    return std::nullopt;
  return joinPath(*directory, "doscmd");
}

bool isExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace host
