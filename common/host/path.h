#pragma once

// Paths of the host: how a folder and a name make a path, where a path's
// folder ends, the folder for temporary files and the folders that the
// search path names. Nothing above the host layer writes a separator.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// `name` inside `directory`; `name` alone for an empty directory.
std::string joinPath(std::string_view directory, std::string_view name);
// The folder part of `path`: "." for a bare name, the root for a name in
// the root.
std::string parentOf(std::string_view path);
// The last part of `path`, after its folder.
std::string_view nameOf(std::string_view path);
// True when `name` holds a folder part, so that it names a place of its
// own rather than a name to look for.
bool hasDirectoryPart(std::string_view name);
// True when `name` is a plain entry of a folder: no folder part, and
// neither "." nor "..".
inline bool isPlainName(std::string_view name) {
  return !hasDirectoryPart(name) && name != "." && name != "..";
}

// A name as the programs' own texts are written, in code page 850, from
// the code page that the host's names come in: a character that has no
// form there becomes "?". On a host whose names are bytes it is the name
// itself.
std::string nameInTextCodePage(std::string_view name);
// The same only when every character has a form in code page 850;
// nothing otherwise.
std::optional<std::string> exactNameInTextCodePage(std::string_view name);
// True when the interpreter's listing wrote `listed` for a name whose
// characters its code page could not all write: on Windows cmd.exe writes
// "?" for each of them, which no file name holds. Never where names are
// bytes.
bool isListedWithoutForm(std::string_view listed);

// The folder for temporary files: the one the environment names, or the
// host's own.
std::string tempDirectory();
// The absolute folders of the program search path, in order. Empty and
// relative entries depend on the current folder and are left out.
std::vector<std::string> searchPath();

} // namespace host
