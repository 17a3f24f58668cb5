#pragma once

// What the Windows sources of the host layer share: host errors from Win32
// error codes, names between the code page of the command
// interpreter and UTF-16, text for the console, and the opens that every
// file service makes. Only the Windows sources include this header.

#include "common/host/handle.h"
#include "common/host/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The error that a Win32 error code (GetLastError, not ERROR_SUCCESS)
// stands for, with that code.
Error fromWin32(unsigned long error);
// The calling thread's last Win32 error as a host error.
Error fromLastError();

// The code page that names are in for the programs: the one in which
// cmd.exe writes them, that is the console's output code page, or the
// ANSI code page where the process has no console.
unsigned nameCodePage();
// A name in that code page as UTF-16, for the Win32 calls.
std::wstring wideName(std::string_view name);
// A UTF-16 name in that code page: a character that has no form there
// becomes '?'.
std::string narrowName(std::wstring_view name);
// The same only when every character has a form there; nothing otherwise.
std::optional<std::string> exactNarrowName(std::wstring_view name);

// The code page of the programs' own texts, their files and their screen
// output.
inline constexpr unsigned kTextCodePage = 850;

// Every file is opened shared for reading, writing and deleting, so that
// the programs never lock each other out, as on POSIX, and a file may be
// renamed while another program has it open.
inline constexpr unsigned long kShareAll = 0x1 | 0x2 | 0x4;

// Six random letters and digits for a name of its own; a caller whose
// name is taken tries again.
std::string uniqueSuffix();

// Security attributes for a new file that no one but the user of this
// process may use: a protected access list of one entry.
class OwnerOnlySecurity {
public:
  OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
  // A SECURITY_ATTRIBUTES for CreateFileW, or nullptr (the folder's
  // inherited access) when the user's identity cannot be had.
  void* attributes();

private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> list_;
  std::vector<unsigned char> descriptor_;
  std::vector<unsigned char> attributes_;
  bool made_ = false;
};

// Gives the open file `file` (opened with the right to delete) the name
// `target`: the handle, not a name, decides which file moves. Replaced
// when a file bears the name and `replace` is false.
Result<void> renameTo(NativeHandle file, const std::string& target, bool replace);
// Marks the open file `file` (opened with the right to delete) to go with
// its last handle, however the process ends; `gone` false takes the mark
// back. Fails where the file system refuses.
Result<void> goesWithLastHandle(NativeHandle file, bool gone);

// Writes text to the console on `handle` as characters: UTF-8 where the
// text is UTF-8 (the screen form of code page 850), otherwise the bytes of
// code page 850.
Result<void> writeToConsole(NativeHandle handle, std::string_view text);

} // namespace host
