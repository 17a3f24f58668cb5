// Process services for Windows hosts. Only Win32 code lives here: programs
// start with one command-line string through CreateProcessW.

#include "common/host/process.h"

#include "common/host/file.h"
#include "common/host/path.h"
#include "common/host/system_win32.h"

#include <windows.h>

#include <array>

namespace host {

namespace {

// The exit code of a process that Ctrl+C ended (STATUS_CONTROL_C_EXIT).
constexpr DWORD kEndedByBreak = 0xC000013A;
// A program that the wait could not follow is looked at this often.
constexpr DWORD kEndPollMs = 10;

// A copy of a handle that the child inherits; closed with this object.
class Inherited {
public:
  explicit Inherited(NativeHandle handle) {
    if (handle == kInvalidHandle)
      return;
    HANDLE self = ::GetCurrentProcess();
    if (::DuplicateHandle(self, handle, self, &copy_, 0, TRUE, DUPLICATE_SAME_ACCESS))
      return;
    error_ = fromLastError();
    copy_ = nullptr;
  }
  ~Inherited() {
    if (copy_ != nullptr)
      ::CloseHandle(copy_);
  }
  Inherited(const Inherited&) = delete;
  Inherited& operator=(const Inherited&) = delete;

  HANDLE get() const { return copy_; }
  // Why a handle to copy could not be copied.
  Error error() const { return error_; }

private:
  HANDLE copy_ = nullptr;
  Error error_ = ErrorKind::AccessDenied;
};

// Waits for the end of `process`. A wait that fails still returns only once
// the process has ended, with the status unknown.
ProcessEnd waitForEnd(HANDLE process) {
  ProcessEnd end;
  DWORD code = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
    while (::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE)
      ::Sleep(kEndPollMs);
    end.exitStatus = -1;
    return end;
  }
  if (!::GetExitCodeProcess(process, &code)) {
    end.exitStatus = -1;
    return end;
  }
  end.exitStatus = static_cast<int>(code);
  end.endedByBreak = code == kEndedByBreak;
  return end;
}

// Starts `program` with the command line `line` and the standard handles
// given (kInvalidHandle: this process's own), and waits for its end. The
// child inherits the standard handles and nothing else of this process.
Result<ProcessEnd> startAndWait(const std::string& program, std::wstring line,
                                NativeHandle standardIn, NativeHandle standardOut,
                                NativeHandle standardErr) {
  std::array<NativeHandle, 3> given{standardIn, standardOut, standardErr};
  std::array<Inherited, 3> handles{
      Inherited(standardIn != kInvalidHandle ? standardIn : standardInput()),
      Inherited(standardOut != kInvalidHandle ? standardOut : standardOutput()),
      Inherited(standardErr != kInvalidHandle ? standardErr : standardError())};
  // A handle named in the request that cannot be handed over starts
  // nothing; one of this process's own that it lacks stays missing.
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] == kInvalidHandle)
      continue;
    const Inherited& copy = handles[i];
    if (copy.get() == nullptr)
      return copy.error();
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles[0].get();
  startup.hStdOutput = handles[1].get();
  startup.hStdError = handles[2].get();
  PROCESS_INFORMATION started{};
  std::wstring application = wideName(program);
  // A start that the system refuses with its internal error is tried
  // again: it comes and goes by itself (wine gives it about once in a few
  // thousand starts), and the same start then works.
  constexpr DWORD kInternalError = ERROR_INTERNAL_ERROR;
  constexpr int kStartTries = 3;
  for (int tries = 1;; ++tries) {
    if (::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         nullptr, &startup, &started))
      break;
    if (::GetLastError() != kInternalError || tries == kStartTries)
      return fromLastError();
  }
  ::CloseHandle(started.hThread);
  ProcessEnd end = waitForEnd(started.hProcess);
  ::CloseHandle(started.hProcess);
  return end;
}

} // namespace

Result<ProcessEnd> runAndWait(const StartRequest& request) {
  std::wstring line = quotedArgument(wideName(request.program));
  for (const std::string& argument : request.arguments)
    line += L" " + quotedArgument(wideName(argument));
  return startAndWait(request.program, std::move(line), request.standardInput,
                      request.standardOutput, kInvalidHandle);
}

Result<ProcessEnd> runCommandLine(const CommandLineRequest& request) {
  // "<interpreter>" /C <command line>, the line as it is: cmd.exe parses
  // its own command line.
  std::wstring line = L"\"" + wideName(request.interpreter) + L"\"";
  if (!request.commandLine.empty())
    line += L" " + wideName(kInterpreterLineSwitch) + L" " + wideName(request.commandLine);
  return startAndWait(request.interpreter, std::move(line), kInvalidHandle, request.standardOutput,
                      request.standardError);
}

Result<Pipe> makePipe() {
  // Neither end is inheritable: a child gets a copy of the one handed to it.
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!::CreatePipe(&reading, &writing, nullptr, 0))
    return fromLastError();
  return Pipe{FileHandle(reading), FileHandle(writing)};
}

std::optional<std::string> environmentVariable(std::string_view name) {
  // The host's names of variables ignore their letter case.
  std::wstring wide = wideName(name);
  ::SetLastError(ERROR_SUCCESS);
  DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0)
    return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                      : std::optional<std::string>("");
  std::wstring value(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  if (length >= size)
    return std::nullopt;
  value.resize(length);
  return narrowName(value);
}

bool standsLiterallyInQuotes(std::string_view name) {
  // cmd.exe expands %NAME% even inside quotes.
  for (char c : name)
    if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20)
      return false;
  return true;
}

bool isHostHelpSwitch(std::string_view argument) {
  return argument == "/?";
}

Result<void> changeDirectory(const std::string& path) {
  if (!::SetCurrentDirectoryW(wideName(path).c_str())) {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Error(ErrorKind::PathNotFound, error) : fromWin32(error);
  }
  return {};
}

namespace {

// A path in the name code page; where one of its characters has no form
// there, its short form, which has none of them; nothing when even that
// cannot be written.
std::optional<std::string> narrowPath(const std::wstring& path) {
  if (std::optional<std::string> narrow = exactNarrowName(path))
    return narrow;
  DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0)
    return std::nullopt;
  std::wstring shortPath(size, L'\0');
  DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), size);
  if (length == 0 || length >= size)
    return std::nullopt;
  shortPath.resize(length);
  return exactNarrowName(shortPath);
}

} // namespace

std::optional<std::string> programDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(2 * path.size());
  }
  std::optional<std::string> narrow = narrowPath(path);
  if (!narrow)
    return std::nullopt;
  return parentOf(*narrow);
}

std::optional<std::string> defaultInterpreter() {
  wchar_t system[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return std::nullopt;
  std::optional<std::string> folder = narrowPath(std::wstring(system, length));
  if (!folder)
    return std::nullopt;
  return joinPath(*folder, "cmd.exe");
}

std::vector<std::string> installationDirectories() {
  std::optional<std::string> own = programDirectory();
  return own ? std::vector<std::string>{std::move(*own)} : std::vector<std::string>{};
}

bool isExecutable(const std::string& path) {
  // What CreateProcessW starts by itself: a program file.
  if (path.size() < 4 || entryKind(path) != EntryKind::Regular)
    return false;
  std::string ending = path.substr(path.size() - 4);
  for (char& c : ending)
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
  return ending == ".exe" || ending == ".com";
}

} // namespace host
