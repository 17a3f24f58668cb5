// Paths for Windows hosts. Only Win32 code lives here: drive letters, both
// separators, and the search path split at semicolons.

#include "common/host/path.h"

#include "common/host/process.h"
#include "common/host/system_win32.h"

#include <windows.h>

namespace host {

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Where the folder part of `path` ends: after its last separator, or after
// a drive letter's colon.
std::size_t nameStart(std::string_view path) {
  std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos)
    return separator + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// The root of `path` ("C:\", "\", "\\server\share\"), or nothing.
std::size_t rootLength(std::string_view path) {
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    std::size_t server = path.find_first_of("\\/", 2);
    std::size_t share =
        server == std::string_view::npos ? server : path.find_first_of("\\/", server + 1);
    return share == std::string_view::npos ? path.size() : share + 1;
  }
  if (path.size() >= 2 && path[1] == ':')
    return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

} // namespace

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && !isSeparator(path.back()) && path.back() != ':')
    path += '\\';
  path += name;
  return path;
}

std::string parentOf(std::string_view path) {
  std::size_t start = nameStart(path);
  if (start == 0)
    return ".";
  std::size_t root = rootLength(path);
  if (start <= root)
    return std::string(path.substr(0, root));
  return std::string(path.substr(0, start - 1));
}

std::string_view nameOf(std::string_view path) {
  return path.substr(nameStart(path));
}

bool hasDirectoryPart(std::string_view name) {
  return nameStart(name) != 0;
}

namespace {

// A name in code page 850, and whether every character has a form there.
// No best fit: a character without a form of its own is no character that
// looks like it.
NarrowText textName(std::string_view name) {
  if (userCodePage() == kTextCodePage || name.empty())
    return {std::string(name), true};
  return narrowText(wideName(name), kTextCodePage, BestFit::No);
}

} // namespace

std::string nameInTextCodePage(std::string_view name) {
  return textName(name).text;
}

std::optional<std::string> exactNameInTextCodePage(std::string_view name) {
  NarrowText converted = textName(name);
  if (!converted.exact)
    return std::nullopt;
  return std::move(converted.text);
}

bool isListedWithoutForm(std::string_view listed) {
  return listed.find('?') != std::string_view::npos;
}

std::string tempDirectory() {
  // TMP, TEMP or the user's own folder, as the host chooses; without its
  // last separator, unless it is a root.
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH)
    return ".";
  std::string folder = narrowName(std::wstring_view(buffer, length));
  while (folder.size() > rootLength(folder) && isSeparator(folder.back()))
    folder.pop_back();
  return folder;
}

std::vector<std::string> searchPath() {
  std::vector<std::string> directories;
  std::optional<std::string> path = environmentVariable("PATH");
  std::string_view rest = path ? std::string_view(*path) : std::string_view{};
  while (!rest.empty()) {
    std::size_t semicolon = rest.find(';');
    std::string_view entry = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
      entry = entry.substr(1, entry.size() - 2);
    // Only a drive with its root, or a share: "\x" lies on the current
    // drive and "C:x" in the current folder of C:.
    bool absolute = (entry.size() >= 3 && entry[1] == ':' && isSeparator(entry[2])) ||
                    (entry.size() >= 2 && isSeparator(entry[0]) && isSeparator(entry[1]));
    if (absolute)
      directories.emplace_back(entry);
  }
  return directories;
}

} // namespace host
