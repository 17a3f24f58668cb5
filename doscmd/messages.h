#pragma once

// The interpreter's German texts, in code page 850 bytes.

#include "doscmd/command_line.h"

#include <string>
#include <string_view>

namespace doscmd::text {

inline constexpr std::string_view kLineEnd = "\r\n";
// What a command line that the interpreter does not take gets after its
// line, each line ending with CR LF.
inline constexpr std::string_view kUsage = "Aufruf: doscmd [/C Befehlszeile]\r\n"
                                           "       doscmd -h | --help | --version\r\n";
inline constexpr std::string_view kCommandLineMissing = "Nach /C fehlt die Befehlszeile.";
inline constexpr std::string_view kInvalidParameter = "Ung\x81ltiger Parameter";
// What "--version" prints.
inline constexpr std::string_view kVersion = "doscmd 1.0\r\n"
                                             "(C) Das logsan-Projekt\r\n";
inline constexpr std::string_view kCommandNotFound = "Befehl oder Dateiname nicht gefunden.";
inline constexpr std::string_view kOneFileCopied = "        1 Datei(en) kopiert.";
inline constexpr std::string_view kCopyUsage = "Syntax: copy Quelle Ziel";
// After a copy that another file took the target's name from, when that
// file could not get its name back: where it is now.
inline constexpr std::string_view kOtherFileAt = "Die andere Datei steht jetzt in ";
inline constexpr std::string_view kCopyOntoItself =
    "Eine Datei kann nicht auf sich selbst kopiert werden.";
inline constexpr std::string_view kInvalidSwitch = "Ung\x81ltiger Schalter";
// A file that a redirection or a copy does not take from another user.
inline constexpr std::string_view kOtherUsersFile = "Datei eines anderen Benutzers";
inline constexpr std::string_view kTooManyParameters = "Zu viele Parameter";
inline constexpr std::string_view kDirectoryOf = " Verzeichnis von ";
inline constexpr std::string_view kFiles = " Datei(en)";
inline constexpr std::string_view kBytes = " Bytes";

std::string_view syntaxErrorText(SyntaxError error);

// What "-h" and "--help" print: the usage and a short description, each
// line ending with CR LF.
std::string helpText();

} // namespace doscmd::text
