#pragma once

// Process services of the host: starting a program and waiting for it, the
// environment, and where the running program lies.

#include "common/host/file.h"
#include "common/host/handle.h"
#include "common/host/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct StartRequest {
  std::string program;                          // path of the program file
  std::vector<std::string> arguments;           // after the program name
  NativeHandle standardInput = kInvalidHandle;  // kInvalidHandle: inherited
  NativeHandle standardOutput = kInvalidHandle; // kInvalidHandle: inherited
};

// How a program that ran ended.
struct ProcessEnd {
  // The status it ended with, in the host's own numbers (on POSIX 128 plus
  // the signal that ended it); -1 when the host could not tell.
  int exitStatus = 0;
  // It ended by a break (Ctrl+C), as the host reports one.
  bool endedByBreak = false;
};

// Starts the program without any shell and waits for its end. The wait
// returns only once the program has ended, also when the host's report of
// its status fails. The error tells why it could not start: Busy when the
// host has no process slot free for the moment.
Result<ProcessEnd> runAndWait(const StartRequest& request);

// The switch that has the command interpreter carry out the one command
// line after it and end.
inline constexpr std::string_view kInterpreterLineSwitch = "/C";

// The command interpreter with one command line, handed over as it is, and
// its standard handles.
struct CommandLineRequest {
  std::string interpreter; // path of the interpreter's program file
  // Empty: the interpreter starts without the switch and reads its
  // commands from standard input.
  std::string commandLine;
  NativeHandle standardOutput = kInvalidHandle; // kInvalidHandle: inherited
  NativeHandle standardError = kInvalidHandle;  // kInvalidHandle: inherited
};

// Starts the interpreter without any shell and waits for its end, as
// runAndWait does. On POSIX
// the switch and the command line are its two arguments; a host that starts
// programs with one command-line string gets the interpreter's name, the
// switch and the command line in one.
Result<ProcessEnd> runCommandLine(const CommandLineRequest& request);

// A pipe for what a child writes: neither end goes to a child unless it is
// handed to it as a standard handle.
struct Pipe {
  FileHandle readEnd;
  FileHandle writeEnd;
};
Result<Pipe> makePipe();

// The value of the environment variable `name`, or nothing. The host's
// rule for the letter case of names applies: exact on POSIX.
std::optional<std::string> environmentVariable(std::string_view name);

// Makes `path` the current directory of the process.
Result<void> changeDirectory(const std::string& path);

// True when `name` stands for itself inside double quotes on a command
// line of the host's interpreter: no quote, no control byte, and nothing
// that the interpreter expands even there.
bool standsLiterallyInQuotes(std::string_view name);

// True for the switch by which the host's own programs are asked for their
// help ("/?" where the host has one); the programs take it as --help.
bool isHostHelpSwitch(std::string_view argument);

// The directory that holds the running program, as the host's system
// reports it; nothing when it cannot tell.
std::optional<std::string> programDirectory();

// The host's own command interpreter, for a process whose environment
// names none: on POSIX the doscmd beside the running program in a build
// tree, or among the installation's helper programs; nothing when the host
// cannot tell where the running program lies.
std::optional<std::string> defaultInterpreter();

// The folders that hold the programs of this installation, for a program
// that starts them: the running program's own folder and, for a helper
// program installed apart from the user's commands, the folder of those
// commands. Empty when the host cannot tell where the running program
// lies.
std::vector<std::string> installationDirectories();

// True for a regular file that the user may execute.
bool isExecutable(const std::string& path);

} // namespace host
