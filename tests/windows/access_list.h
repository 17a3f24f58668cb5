#pragma once

// Access lists of files in the Windows tests: set from their text form,
// and read back as the rights that the list's entries give an account.

#include <windows.h>

#include <string>

namespace windows_test {

// The account of the test process, in the text form of access lists.
std::string userAccount();
// Gives the file at `path` the list `text` (e.g. "D:P(A;;FA;;;WD)").
void setAccessList(const std::string& path, const std::string& text);
// The rights, generic ones spelled out as a file's, that the entries of the
// file's list that allow give the account `account` (in its text form)
// by name; 0 for a list that cannot be read.
DWORD rightsOf(const std::string& path, const std::string& account);

// Everyone, in the text form of accounts.
inline constexpr const char* kEveryone = "S-1-1-0";
// The rights that write a file's bytes.
inline constexpr DWORD kWriteBytes = FILE_WRITE_DATA | FILE_APPEND_DATA;

} // namespace windows_test
