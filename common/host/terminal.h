#pragma once

// Terminal services of the host: whether a standard handle is a terminal,
// its size and character set, the cursor column, and reading one key.

#include "common/host/handle.h"
#include "common/host/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

bool isTerminal(NativeHandle handle);
// The number of columns of the terminal on `handle`; 0 when unknown.
int terminalColumns(NativeHandle handle);
// True when the character set of the user's locale is UTF-8, and for the C
// or POSIX locale (also when the environment names no locale at all).
bool localeIsUtf8();
// Each byte of `codePage850` as a character of the character set of the
// user's locale, for a locale that is not UTF-8: one entry per byte, empty
// where the host cannot convert it (it has no converter for that character
// set, or the character set lacks the character).
std::vector<std::string> charactersInLocale(std::string_view codePage850);
// The line end of text on this host: LF on POSIX, CR LF on Windows.
std::string_view textLineEnd();
// The cursor's column (1 = first) asked from the terminal on standard
// input and output, waiting at most `timeoutMs`; 0 without an answer.
int queryCursorColumn(int timeoutMs);
// Throws away keys typed ahead on the terminal `handle`.
void discardTypeAhead(NativeHandle handle);
// Reads one key from the terminal `handle` in raw mode without echo; a
// signal that arrives meanwhile ends the wait.
void readOneKey(NativeHandle handle);
// Writes bytes to standard output; the first failure is reported.
Result<void> writeConsole(std::string_view bytes);

} // namespace host
