// Paths for POSIX hosts. Only generic POSIX code lives here.

#include "common/host/path.h"

#include "common/host/process.h"

namespace host {

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // A slash goes in only where none ends the folder: "/" and "a" give "/a", and an empty folder
  // leaves the name relative.
  if (!path.empty() && !path.ends_with('/'))
    path += '/';
  path += name;
  return path;
}

std::string parentOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  // A slash at 0 is the root itself, since cutting before it would leave an empty string: "/a"
  // gives "/", "/a/b" gives "/a".
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string_view nameOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // A path that ends in a slash has an empty name: "a/" gives "".
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string nameInTextCodePage(std::string_view name) {
  // Names are bytes, and the programs take them as code page 850.
  return std::string(name);
}

std::optional<std::string> exactNameInTextCodePage(std::string_view name) {
  return std::string(name);
}

bool isListedWithoutForm(std::string_view) {
  return false;
}

bool hasDirectoryPart(std::string_view name) {
  return name.find('/') != std::string_view::npos;
}

std::string tempDirectory() {
  std::optional<std::string> named = environmentVariable("TMPDIR");
  // A variable set to nothing counts as unset.
  return named && !named->empty() ? *named : "/tmp";
}

std::vector<std::string> searchPath() {
  std::vector<std::string> directories;
  std::optional<std::string> path = environmentVariable("PATH");
  // `rest` and `entry` only view the text in `path`, so `path` must stay unchanged during the
  // loop; the result holds copies.
  std::string_view rest = path ? std::string_view(*path) : std::string_view{};
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // "/bin::lib:/opt" yields "/bin" and "/opt".
    if (entry.starts_with('/'))
      directories.emplace_back(entry);
  }
  return directories;
}

} // namespace host
