// Test folders and program runs for Windows hosts: processes of
// CreateProcessW with their standard handles in files, and the
// environment with its names in any letter case.

#include "tests/support/test_support.h"

#include "common/host/system_win32.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// The tests name their files in ASCII; the ANSI code page takes them.
std::wstring wide(std::string_view text, UINT codePage = CP_ACP) {
  int size =
      ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0)
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size);
  return result;
}

std::string narrow(std::wstring_view text) {
  int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size, nullptr, nullptr);
  return result;
}

std::string upper(std::string text) {
  for (char& c : text)
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  return text;
}

// A path from the root of the current drive (as CMake names the built
// programs of a cross-build) gets its drive, so that a program started in
// another folder finds it too.
std::string fullPath(const std::string& path) {
  std::wstring given = wide(path);
  DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return path;
  std::wstring full(size, L'\0');
  DWORD length = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
  full.resize(length);
  return narrow(full);
}

// The handles of the started programs, by their IDs, so that an ID stays
// theirs until the test lets them go.
std::mutex processesGuard;
std::map<int, HANDLE> processes;

HANDLE processOf(int pid) {
  std::lock_guard<std::mutex> lock(processesGuard);
  auto found = processes.find(pid);
  return found == processes.end() ? nullptr : found->second;
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE handle = ::CreateFileW(wide(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + path + " for a program");
  return handle;
}

std::string stdoutPathOf(const RunOptions& options) {
  return options.stdoutFile.empty() ? options.directory + "/.stdout" : options.stdoutFile;
}

std::string stderrPathOf(const RunOptions& options) {
  return options.stderrFile.empty() ? stdoutPathOf(options) + ".stderr" : options.stderrFile;
}

} // namespace

bool runningAsRoot() {
  // No user here passes over the read-only attribute.
  return false;
}

ScopedTempDir::ScopedTempDir() {
  std::mt19937_64 random(std::random_device{}() ^ ::GetTickCount64() ^ ::GetCurrentProcessId());
  fs::path base = fs::temp_directory_path();
  for (int tries = 0; tries < 100; ++tries) {
    fs::path candidate = base / ("logsan-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a test folder in " + base.string());
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Read-only files left by a test must not stop the removal; a program
  // that just ended may hold a file for a moment.
  for (int tries = 0; tries < 50; ++tries) {
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
      ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ignored);
    if (!fs::exists(path_, ignored))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void makeExecutable(const std::string&) {
  // A program file is one by its name here.
}

bool makeReadOnly(const std::string& path) {
  return ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

std::string_view hostLineEnd() {
  return "\r\n";
}

std::string ownText(std::string_view utf8) {
  // The tests' programs run without a console: the ANSI code page holds.
  std::string out;
  for (char c : narrow(wide(utf8, CP_UTF8))) {
    if (c == '\n')
      out += hostLineEnd();
    else
      out += c;
  }
  return out;
}

std::string programPath(std::string_view name) {
  for (const BuiltProgram& program : kBuiltPrograms)
    if (program.name == name)
      return fullPath(std::string(program.path));
  throw std::runtime_error("the test program does not name " + std::string(name) +
                           " among the programs it starts");
}

std::vector<std::string> environmentWith(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1)
      entries.push_back(narrow(entry));
    ::FreeEnvironmentStringsW(block);
  }
  // A name stands for every spelling of it.
  for (const auto& [key, value] : changes) {
    std::erase_if(entries, [&](const std::string& entry) {
      std::size_t eq = entry.find('=', 1);
      return upper(entry.substr(0, eq)) == upper(key);
    });
    if (value)
      entries.push_back(key + "=" + *value);
  }
  std::sort(entries.begin(), entries.end(),
            [](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
  return entries;
}

std::string searchPathWith(const std::string& directory) {
  wchar_t path[32768];
  DWORD length = ::GetEnvironmentVariableW(L"PATH", path, 32768);
  if (length == 0 || length >= 32768)
    return directory;
  return directory + ";" + narrow(std::wstring_view(path, length));
}

StartedProgram::~StartedProgram() {
  HANDLE process = processOf(pid_);
  if (process == nullptr)
    return;
  if (!status_) {
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
  }
  ::CloseHandle(process);
  std::lock_guard<std::mutex> lock(processesGuard);
  processes.erase(pid_);
}

void StartedProgram::signal(int number) {
  // There are no signals to send: the program ends the hard way, with the
  // status that a shell shows for the signal.
  if (HANDLE process = processOf(pid_))
    ::TerminateProcess(process, static_cast<UINT>(128 + number));
}

std::optional<int> StartedProgram::waitForExit(std::chrono::milliseconds timeout) {
  HANDLE process = processOf(pid_);
  if (!status_ && process &&
      ::WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    status_ = static_cast<int>(code);
  }
  return status_;
}

int StartedProgram::wait() {
  while (!waitForExit(std::chrono::milliseconds(INFINITE))) {
  }
  return *status_;
}

std::unique_ptr<StartedProgram> start(const std::string& program, const RunOptions& options) {
  if (options.stdinHandle >= 0 || options.stdoutHandle >= 0)
    throw std::runtime_error("open handles for a program are the POSIX tests' own");
  std::wstring environment;
  for (const std::string& entry : environmentWith(options.environment))
    environment += wide(entry) + L'\0';
  environment += L'\0';
  std::string path = fullPath(program);
  std::wstring line = host::quotedArgument(wide(path));
  for (const std::string& argument : options.arguments)
    line += L" " + host::quotedArgument(wide(argument));

  HANDLE input = inheritable(options.stdinFile.value_or("NUL"), GENERIC_READ, OPEN_EXISTING);
  HANDLE output = inheritable(stdoutPathOf(options), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE errors = inheritable(stderrPathOf(options), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION started{};
  std::wstring directory = wide(options.directory);
  // wine's CreateProcessW fails now and then, about once in some thousand
  // starts, with ERROR_INTERNAL_ERROR, and the same start then works: the
  // test's own start of a program is tried again.
  constexpr DWORD kInternalError = 1359;
  constexpr int kStartTries = 3;
  BOOL made = FALSE;
  DWORD error = ERROR_SUCCESS;
  for (int tries = 0; tries < kStartTries && !made; ++tries) {
    made = ::CreateProcessW(
        wide(path).c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | (options.consoleOfItsOwn ? CREATE_NO_WINDOW : 0),
        environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &started);
    error = made ? ERROR_SUCCESS : ::GetLastError();
    if (error != kInternalError)
      break;
  }
  for (HANDLE handle : {input, output, errors})
    ::CloseHandle(handle);
  if (!made)
    throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) + ")");
  ::CloseHandle(started.hThread);
  auto pid = static_cast<int>(started.dwProcessId);
  {
    std::lock_guard<std::mutex> lock(processesGuard);
    processes[pid] = started.hProcess;
  }
  return std::make_unique<StartedProgram>(pid);
}

RunResult run(const std::string& program, const RunOptions& options) {
  RunResult result;
  result.exitStatus = start(program, options)->wait();
  std::string stdoutPath = stdoutPathOf(options);
  std::string stderrPath = stderrPathOf(options);
  result.output = readFile(stdoutPath);
  result.errors = readFile(stderrPath);
  std::error_code ignored;
  if (options.stdoutFile.empty())
    fs::remove(stdoutPath, ignored);
  if (options.stderrFile.empty())
    fs::remove(stderrPath, ignored);
  return result;
}

} // namespace testing_support
