// A stand-in for cmd.exe in the repair tests. It hands every command line
// to the real cmd.exe, but for the commands that LOGSAN_STAND_IN names a
// part for:
//   hold-listing          the listing sets the event listing-held, then
//                         waits for listing-go
//   listing-lost          the listing writes "?" for every character
//                         beyond ASCII, as cmd.exe does for a character
//                         that its code page lacks
//   lose-interpreter      after the filter the interpreter's own file goes,
//                         so that the copy's interpreter cannot start
//   writer-after-filter   after the filter a writer opens A.ORV and holds
//                         it (this program started with /W): it sets
//                         writer-holds, holds the log until writer-go is
//                         set, and sets writer-gone when it has let it go
//   fail                  the copy back fails and copies nothing
//   copy-half             the copy back writes the first half of
//                         linedrop.out into a new file and ends as if all
//                         went well, as a copy cut short by a full disk
//   copy-nothing          the copy back makes an empty file and ends as if
//                         all went well
//   alter-source          linedrop's output changes before the copy
//   other-file            another program's file takes the log's name
//   append-after-copy     a writer appends a line to the copy's result
//   end-caller            the program that runs the copy ends by force
//   end-caller-take-name  that, and then another file takes the name
//   break-sort            Ctrl+C ends the sort
//   break-copy            Ctrl+C ends the interpreter once the copy is done
// The events are named events that the test made before the run, each
// named by the prefix in LOGSAN_STAND_IN_EVENTS and the event's own name.
// It uses nothing but Win32.

#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <string_view>

namespace {

// The exit code of a process that Ctrl+C ended (STATUS_CONTROL_C_EXIT).
constexpr DWORD kEndedByBreak = 0xC000013A;

// The switch after the program's name, and the command line after it.
std::wstring_view switchAndLine() {
  std::wstring_view line(::GetCommandLineW());
  std::size_t at = line.starts_with(L'"') ? line.find(L'"', 1) + 1 : line.find_first_of(L" \t");
  at = line.find_first_not_of(L" \t", at);
  return at == std::wstring_view::npos ? std::wstring_view() : line.substr(at);
}

// The command line after "<program> /C ".
std::wstring commandLine() {
  std::wstring_view line = switchAndLine();
  if (line.substr(0, 2) != L"/C")
    return {};
  return std::wstring(line.substr(std::min(line.size(), std::size_t{3})));
}

std::wstring part() {
  wchar_t value[64];
  DWORD length = ::GetEnvironmentVariableW(L"LOGSAN_STAND_IN", value, 64);
  return length > 0 && length < 64 ? std::wstring(value, length) : std::wstring();
}

DWORD runReal(const std::wstring& line) {
  wchar_t system[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  std::wstring cmd = std::wstring(system, length) + L"\\cmd.exe";
  std::wstring command = L"\"" + cmd + L"\" /C " + line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(cmd.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started))
    return 9009;
  ::WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(started.hProcess, &code);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return code;
}

enum class Placing { Anew, AtTheEnd };

// Writes `bytes` into the file `name`: a new file, or after its end.
void putBytes(const std::wstring& name, std::string_view bytes, Placing placing) {
  bool anew = placing == Placing::Anew;
  HANDLE file = ::CreateFileW(name.c_str(), anew ? GENERIC_WRITE : FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              anew ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

void writeFile(const std::wstring& name, std::string_view bytes) {
  putBytes(name, bytes, Placing::Anew);
}

// The first bytes of the file `name`, up to 64 KiB.
std::string readFile(const wchar_t* name) {
  HANDLE file = ::CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string bytes(64 * 1024, '\0');
  DWORD got = 0;
  ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

// Puts "?" in place of every byte beyond ASCII in the file `name`.
void loseCharacters(const wchar_t* name) {
  HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char bytes[4096];
  DWORD got = 0;
  ::ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  for (DWORD i = 0; i < got; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80)
      bytes[i] = '?';
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  DWORD written = 0;
  ::WriteFile(file, bytes, got, &written, nullptr);
  ::CloseHandle(file);
}

// Moves the program file of this process aside: it cannot be started again.
void loseOwnFile() {
  wchar_t self[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  ::MoveFileW(path.c_str(), (path + L".gone").c_str());
}

// The test's named event `name` of this run.
HANDLE event(std::wstring_view name) {
  wchar_t prefix[128];
  DWORD length = ::GetEnvironmentVariableW(L"LOGSAN_STAND_IN_EVENTS", prefix, 128);
  std::wstring full = length > 0 && length < 128 ? std::wstring(prefix, length) : std::wstring();
  full += name;
  return ::CreateEventW(nullptr, TRUE, FALSE, full.c_str());
}

// Tells the test that the run is at the point `name`.
void reach(std::wstring_view name) {
  if (HANDLE point = event(name)) {
    ::SetEvent(point);
    ::CloseHandle(point);
  }
}

// Waits until the point `name` is reached, by the test or a process of the
// run; a test that is gone has set every event of its run.
void waitFor(std::wstring_view name) {
  constexpr DWORD kLongestWaitMs = 30000;
  if (HANDLE point = event(name)) {
    ::WaitForSingleObject(point, kLongestWaitMs);
    ::CloseHandle(point);
  }
}

// As a program that writes to the log: A.ORV held open for appending,
// sharing everything, until writer-go is set.
int holdForWriting() {
  HANDLE file = ::CreateFileW(L"A.ORV", FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  reach(L"writer-holds");
  waitFor(L"writer-go");
  ::CloseHandle(file);
  reach(L"writer-gone");
  return file == INVALID_HANDLE_VALUE ? 1 : 0;
}

// Starts the writer, which outlives this process, and returns once it
// holds the log.
void startWriter() {
  wchar_t self[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self, length);
  std::wstring command = L"\"" + program + L"\" /W";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &started))
    return;
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  waitFor(L"writer-holds");
}

// Ends the process that started this one, as a kill would, and waits
// until it has gone.
void endCaller() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD caller = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == ::GetCurrentProcessId())
      caller = entry.th32ParentProcessID;
  ::CloseHandle(snapshot);
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, caller);
  if (process == nullptr)
    return;
  ::TerminateProcess(process, 9);
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

} // namespace

int main() {
  if (switchAndLine().substr(0, 2) == L"/W")
    return holdForWriting();
  std::wstring line = commandLine();
  std::wstring how = part();
  if (line.starts_with(L"dir ") && how == L"hold-listing") {
    reach(L"listing-held");
    waitFor(L"listing-go");
  }
  if (line.starts_with(L"dir ") && how == L"listing-lost") {
    DWORD code = runReal(line);
    loseCharacters(L"logsan.tmp");
    return static_cast<int>(code);
  }
  if (line.starts_with(L"seqlin.exe ") && how == L"break-sort")
    return static_cast<int>(kEndedByBreak);
  if (line.starts_with(L"call linedrop.exe ") && how == L"writer-after-filter") {
    DWORD code = runReal(line);
    startWriter();
    return static_cast<int>(code);
  }
  if (line.starts_with(L"call linedrop.exe ") && how == L"lose-interpreter") {
    DWORD code = runReal(line);
    loseOwnFile();
    return static_cast<int>(code);
  }
  constexpr std::wstring_view kCopyBack = L"copy linedrop.out ";
  if (line.starts_with(kCopyBack)) {
    std::wstring target = line.substr(kCopyBack.size());
    if (target.size() >= 2 && target.front() == L'"' && target.back() == L'"')
      target = target.substr(1, target.size() - 2);
    if (how == L"fail")
      return 1;
    if (how == L"copy-half" || how == L"copy-nothing") {
      std::string source = readFile(L"linedrop.out");
      writeFile(target, how == L"copy-half" ? source.substr(0, source.size() / 2) : "");
      return 0;
    }
    if (how == L"alter-source")
      writeFile(L"linedrop.out", "changed\r\n");
    if (how == L"other-file") {
      writeFile(target, "other\r\n");
      return 0;
    }
    if (how == L"append-after-copy") {
      DWORD code = runReal(line);
      putBytes(target, "2026-03-03 00:00:00 w\r\n", Placing::AtTheEnd);
      return static_cast<int>(code);
    }
    if (how == L"break-copy") {
      runReal(line);
      return static_cast<int>(kEndedByBreak);
    }
    if (how == L"end-caller" || how == L"end-caller-take-name") {
      endCaller();
      if (how == L"end-caller-take-name")
        writeFile(target, "taker\r\n");
      return 1;
    }
  }
  return static_cast<int>(runReal(line));
}
