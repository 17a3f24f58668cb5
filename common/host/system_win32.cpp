// What the Windows sources of the host layer share. Only Win32 code lives
// here.

#include "common/host/system_win32.h"

#include "common/host/held_names.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>

namespace host {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr unsigned long kDiskQuotaExceeded = 1295;

} // namespace

namespace {

// Sorts by what the run-time can do about a failure, so several codes share a kind. A taken name
// counts as AccessDenied here; renameTo catches that case before it gets this far when it must not
// replace.
ErrorKind kindOf(unsigned long error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
    return ErrorKind::NotFound;
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_DIRECTORY:    // a part of the path is no directory
  case ERROR_INVALID_NAME: // a name that no folder can hold
    return ErrorKind::PathNotFound;
  case ERROR_ACCESS_DENIED:
  case ERROR_FILE_EXISTS: // the name is taken
  case ERROR_ALREADY_EXISTS:
  case ERROR_CANNOT_MAKE:
  case ERROR_DIR_NOT_EMPTY:
  case ERROR_CANT_ACCESS_FILE:
  case ERROR_CANT_RESOLVE_FILENAME: // a symbolic link that leads nowhere
  case ERROR_PRIVILEGE_NOT_HELD:
    return ErrorKind::AccessDenied;
  case ERROR_WRITE_PROTECT:
    return ErrorKind::ReadOnlyFs;
  case ERROR_SHARING_VIOLATION:
    return ErrorKind::HeldOpen;
  case ERROR_LOCK_VIOLATION:
  case ERROR_BUSY:
  case ERROR_DELETE_PENDING:
  case ERROR_NO_PROC_SLOTS:
  case ERROR_MAX_THRDS_REACHED:
    return ErrorKind::Busy;
  case ERROR_TOO_MANY_OPEN_FILES:
    return ErrorKind::NoHandles;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
  case kDiskQuotaExceeded:
  case ERROR_FILE_TOO_LARGE:
    return ErrorKind::DiskFull;
  case ERROR_CRC:
  case ERROR_READ_FAULT:
  case ERROR_WRITE_FAULT:
  case ERROR_GEN_FAILURE:
  case ERROR_IO_DEVICE:
  case ERROR_SECTOR_NOT_FOUND:
    return ErrorKind::IoError;
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_BUFFER_OVERFLOW:
    return ErrorKind::NameTooLong;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
  case ERROR_COMMITMENT_LIMIT:
    return ErrorKind::NoMemory;
  case ERROR_BAD_EXE_FORMAT:
  case ERROR_BAD_FORMAT:
  case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    return ErrorKind::NotExecutable;
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA: // the pipe is being closed
    return ErrorKind::BrokenPipe;
  default:
    return ErrorKind::Other;
  }
}

} // namespace

// The raw code travels beside the kind, so that codeText can still name the cause where the kind
// is only Other.
Error fromWin32(unsigned long error) {
  return {kindOf(error), static_cast<std::uint32_t>(error)};
}

// Call this directly after the call that failed: another Win32 call in between may overwrite the
// thread's last error.
Error fromLastError() {
  return fromWin32(::GetLastError());
}

unsigned userCodePage() {
  // cmd.exe writes names in the console's output code page; a process
  // without a console has none (0), and then the ANSI code page holds.
  UINT console = ::GetConsoleOutputCP();
  return console != 0 ? console : ::GetACP();
}

std::wstring wideName(std::string_view name) {
  if (name.empty())
    return {};
  // Read once for both calls below, since the size measured for one code page need not fit
  // another.
  UINT codePage = userCodePage();
  // The first call only measures. The length is passed explicitly, so no terminating null is
  // counted, and a failure gives 0 and thus an empty name.
  int size =
      ::MultiByteToWideChar(codePage, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0)
    ::MultiByteToWideChar(codePage, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                          size);
  return wide;
}

NarrowText narrowText(std::wstring_view text, unsigned codePage, BestFit bestFit) {
  if (text.empty())
    return {};
  // UTF-8 and UTF-7 take no default character, and no flag: every
  // character has a form there.
  bool unicode = codePage == CP_UTF8 || codePage == CP_UTF7;
  // Without this flag the system may put a similar character in place of one that the code page
  // lacks.
  DWORD flags = bestFit == BestFit::No && !unicode ? WC_NO_BEST_FIT_CHARS : 0;
  BOOL lossy = FALSE;
  // For the two Unicode pages lossy stays FALSE, so there the exact flag of the result rests on
  // the size alone.
  BOOL* lossyFlag = unicode ? nullptr : &lossy;
  auto length = static_cast<int>(text.size());
  int size =
      ::WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, lossyFlag);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(codePage, flags, text.data(), length, narrow.data(), size, nullptr,
                          lossyFlag);
  return {std::move(narrow), size > 0 && !lossy};
}

std::string narrowName(std::wstring_view name) {
  return narrowText(name, userCodePage(), BestFit::Allowed).text;
}

std::optional<std::string> exactNarrowName(std::wstring_view name) {
  NarrowText converted = narrowText(name, userCodePage(), BestFit::Allowed);
  if (!converted.exact)
    return std::nullopt;
  return std::move(converted.text);
}

namespace {

// The system's own form of a path: "\??\" before the full Win32 path,
// for the calls that take no Win32 path.
std::wstring systemPath(const std::string& path) {
  std::wstring given = wideName(path);
  // With no buffer the call returns the size including the terminating null, with a large enough
  // one the length without it: for C:\a.txt first 9, then 8.
  DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  DWORD length = size == 0 ? 0 : ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
  // Drops the null. A length that is not below the size means that the path did not fit, as when
  // the current directory changed between the calls; full is then left empty.
  full.resize(length < size ? length : 0);
  if (full.starts_with(L"\\\\?\\"))
    return L"\\??\\" + full.substr(4);
  if (full.starts_with(L"\\\\"))
    return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

} // namespace

// Works on the open file, not on its old name, so the file that moves is the one behind the
// handle. The handle needs DELETE access.
Result<void> renameTo(NativeHandle file, const std::string& target, NameTaken taken) {
  bool replace = taken == NameTaken::Replaced;
  std::wstring name = systemPath(target);
  // The structure already holds one character of the name, so the sum leaves room for a null after
  // it, which the zero-filled buffer supplies.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  // Counted in bytes and without the null: a name of 10 characters gives 20.
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
  if (::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
    return {};
  DWORD error = ::GetLastError();
  // Only a caller that forbade replacing learns that the name was taken; fromWin32 would report
  // AccessDenied for the same codes.
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
    return Error(ErrorKind::Replaced, error);
  return fromWin32(error);
}

// The mark takes effect when the file's handles are closed, so until then a second call can take
// it back. The handle needs DELETE access.
Result<void> markDeletion(NativeHandle file, DeletionMark mark) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = mark == DeletionMark::Set ? TRUE : FALSE;
  if (!::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
    return fromLastError();
  return {};
}

std::wstring quotedArgument(std::wstring_view argument) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Backslashes are held back until the next character shows whether they must be doubled. They
    // are literal unless a quote follows: a\"b becomes "a\\\"b", with 2 * 1 + 1 backslashes.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote escape themselves, and the quote.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  quoted += L'"';
  return quoted;
}

std::string uniqueSuffix() {
  static std::mutex guard;
  static std::mt19937_64 random = [] {
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    // Process number, performance counter and tick count together make it unlikely that two
    // processes draw the same sequence.
    std::seed_seq seed{static_cast<std::uint64_t>(::GetCurrentProcessId()),
                       static_cast<std::uint64_t>(counter.QuadPart), ::GetTickCount64()};
    return std::mt19937_64(seed);
  }();
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The generator is shared by all threads and each draw changes its state.
  std::lock_guard<std::mutex> lock(guard);
  std::string suffix;
  // The sizeof of the letters counts their terminating null, so 1 is taken off and the index stays
  // within the 62 characters.
  for (std::size_t i = 0; i < kUniqueLength; ++i)
    suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

} // namespace host
