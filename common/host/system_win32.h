#pragma once

// What the Windows sources of the host layer share: host errors from Win32
// error codes, names between the code page of the command
// interpreter and UTF-16, text for the console, the opens that every
// file service makes, and the quoting of a program's command line. Only
// the Windows sources include this header, and the Windows test support,
// which starts programs with command lines quoted the same way.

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

// The code page of the user's texts outside the console: the one in which
// cmd.exe writes, that is the console's output code page, or the ANSI
// code page where the process has no console. Names are in it for the
// programs, and so are their own texts that go to a pipe or a file.
unsigned userCodePage();
// A name in that code page as UTF-16, for the Win32 calls.
std::wstring wideName(std::string_view name);
// A UTF-16 name in that code page: a character that has no form there
// becomes '?'.
std::string narrowName(std::wstring_view name);
// The same only when every character has a form there; nothing otherwise.
std::optional<std::string> exactNarrowName(std::wstring_view name);

// UTF-16 text in a code page, and whether every character has a form of
// its own there.
struct NarrowText {
  std::string text;
  bool exact = true;
};
// How a character without a form of its own in the code page goes: as one
// that looks like it, where the code page has such a one, or always as the
// code page's default character.
enum class BestFit { Allowed, No };
NarrowText narrowText(std::wstring_view text, unsigned codePage, BestFit bestFit);

// The code page of the programs' own texts, their files and their screen
// output.
inline constexpr unsigned kTextCodePage = 850;

// Every file is opened shared for reading, writing and deleting, so that
// the programs never lock each other out, as on POSIX, and a file may be
// renamed while another program has it open.
inline constexpr unsigned long kShareAll = 0x1 | 0x2 | 0x4;

// An argument as the C run-time's parser of a command line reads it back:
// as it is when it holds no blank, tab, line break or quote, else in
// quotes, with the backslashes before a quote doubled.
std::wstring quotedArgument(std::wstring_view argument);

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

// What a rename does when a file bears the target name: fails (Replaced),
// or replaces that file.
enum class NameTaken { Fails, Replaced };
// Gives the open file `file` (opened with the right to delete) the name
// `target`: the handle, not a name, decides which file moves.
Result<void> renameTo(NativeHandle file, const std::string& target, NameTaken taken);
// The mark on an open file (opened with the right to delete) that makes it
// go with its last handle, however the process ends.
enum class DeletionMark { Set, Cleared };
// Sets or clears the mark on `file`. Fails where the file system refuses.
Result<void> markDeletion(NativeHandle file, DeletionMark mark);

// Writes text to the console on `handle` as characters: UTF-8 where the
// text is UTF-8 (the screen form of code page 850), otherwise the bytes of
// code page 850.
Result<void> writeToConsole(NativeHandle handle, std::string_view text);

} // namespace host
