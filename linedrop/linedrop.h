#pragma once

// linedrop: removes every line that repeats the line directly before it.

#include "common/work_files.h"

#include <string>
#include <string_view>

namespace linedrop {

// The command tail as the program receives it: the arguments joined by one
// blank each.
std::string commandTail(int argc, char** argv);

// The file name taken from a command tail: leading blanks skipped, up to a
// NUL or CR, spelt as typed.
std::string nameFromTail(std::string_view tail);
// The name as the program shows it: the letters a to z upper-cased.
std::string shownName(std::string name);
// The trimmed name enclosed in quote characters, as the "File: " line shows
// it; empty for an empty name.
std::string enclosedName(std::string name);
// True when the enclosed name may go into the copy command: exactly its two
// enclosing quote characters, and no redirection or pipe character.
bool isSafeToCopy(std::string_view enclosed);

// True for a command tail that asks for the program's help or version
// rather than naming a file.
bool isOwnOption(std::string_view tail);
// What --help shows, in code page 850, each line ending with CR LF.
std::string helpText();

// Banner, staging copy and usage text; hands over to the filter. Gives the
// exit status: 1 when the staging copy failed, 0 otherwise.
int run(std::string_view commandTail);
// Filters the work file `staged`, found anew at its name, into the new
// LINEDROP.out `filtered`, prints the statistics and closes every channel.
// `givenName`: the file named on the command line, enclosed as
// enclosedName encloses it, or empty; a line on standard error names it
// when its lines end in LF alone.
void filterWorkFile(const rt::WorkFile& staged, rt::WorkFile filtered, std::string_view givenName);

} // namespace linedrop
