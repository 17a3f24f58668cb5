#pragma once

// Helpers for tests that work on real files and run the built programs: a
// fresh temporary folder per test, file contents as bytes, and a program
// run with its standard handles redirected to files.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A new empty folder, removed with everything in it on destruction.
class ScopedTempDir {
public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);
bool fileExists(const std::string& path);
// The names in `folder`, in byte order.
std::vector<std::string> namesIn(const std::string& folder);
void makeExecutable(const std::string& path);
// Makes a file read-only for every process of this user: the write bits
// are removed and, for root, who ignores them, the file is made immutable.
// False when the file system cannot do that.
bool makeReadOnly(const std::string& path);
bool runningAsRoot();

// A program of the build that a test program starts, and its path; each
// test program has the table of its own.
struct BuiltProgram {
  std::string_view name;
  std::string_view path;
};
extern const std::vector<BuiltProgram> kBuiltPrograms;

// The path of a built program that the test program declares.
std::string programPath(std::string_view name);

// Environment changes: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The test's own environment with `changes`, as "NAME=value" entries.
std::vector<std::string> environmentWith(const EnvironmentChanges& changes);
// The strings as a null-terminated array for starting a program.
std::vector<char*> pointersTo(std::vector<std::string>& strings);
// The program search path of the test's environment with `directory`
// first: a value of PATH for a program that a test starts.
std::string searchPathWith(const std::string& directory);

struct RunOptions {
  std::string directory;                // working folder
  std::vector<std::string> arguments;   // after the program name
  std::optional<std::string> stdinFile; // default: /dev/null
  std::string stdoutFile;               // default: a file in the folder;
                                        // standard error goes beside it
  std::string stderrFile;               // default: beside standard output,
                                        // in the folder when that is a device
  // Open handles to use instead of the files above; -1 for the files.
  int stdinHandle = -1;
  int stdoutHandle = -1;
  EnvironmentChanges environment;
  // On Windows: the program gets a console of its own, without a window,
  // whose code page it may set (as cmd.exe's chcp does).
  bool consoleOfItsOwn = false;
};

// A program that runs while the test goes on; killed and waited for on
// destruction if it still runs.
class StartedProgram {
public:
  explicit StartedProgram(int pid) : pid_(pid) {}
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  int pid() const { return pid_; }
  void signal(int number);
  // The wait status, or nothing when the program still runs at the
  // deadline.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // The wait status once the program has ended.
  int wait();

private:
  int pid_;
  std::optional<int> status_;
};

// Starts `program` with SIGINT at its default, also when the test runs with
// it ignored (as a background job does); other signals it inherits.
std::unique_ptr<StartedProgram> start(const std::string& program, const RunOptions& options);

struct RunResult {
  int exitStatus = -1; // when the program exited
  int signal = 0;      // the signal that ended it, or 0
  std::string output;  // what it wrote to standard output
  std::string errors;  // what it wrote to standard error
};

RunResult run(const std::string& program, const RunOptions& options);

// The bytes of a text in code page 850 from a UTF-8 literal, for readable
// expectations ("Unzulässiger" becomes "Unzul\x84ssiger").
std::string cp850(std::string_view utf8);
// The same in ISO 8859-1, as a locale of that character set shows it.
std::string latin1(std::string_view utf8);

// The line end of text on this host.
std::string_view hostLineEnd();

// A text of the programs' own (help, version, usage, a line on standard
// error) as they write it into a file under the tests' locale (C.UTF-8,
// which tests/CMakeLists.txt sets for every case), from a UTF-8 literal
// whose lines end in "\n": on POSIX UTF-8 with LF, on Windows in the ANSI
// code page with CR LF.
std::string ownText(std::string_view utf8);

// Lines joined, each followed by CR LF.
std::string crlfLines(std::initializer_list<std::string_view> lines);

} // namespace testing_support
